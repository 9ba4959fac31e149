// Feeds arbitrary bytes to the document reader. Every input must end in a
// recording or a RecordingFormatError, the same whether the text is read in
// place or from a copy. A document the writer produced reads back whole:
// after the first write (which drops what the reader does not take back),
// writing and reading again changes nothing.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "models/recording.h"
#include "utils/errors.h"

namespace {

// The document as written, or the error's text.
std::string outcome(const auto& text) {
    try {
        return ombrix::recording_from_json(text).to_json();
    } catch (const ombrix::RecordingFormatError& e) {
        return std::string("error: ") + e.what();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Read in place from a string with room past its end, the same as from
    // a copy.
    std::string roomy;
    roomy.reserve(size + 64);
    roomy.assign(text);
    if (outcome(roomy) != outcome(text)) std::abort();
    try {
        const ombrix::Recording first = ombrix::recording_from_json(text);
        for (const auto& action : first.actions()) (void)action->display_text();
        const std::string settled = ombrix::recording_from_json(first.to_json()).to_json();
        if (ombrix::recording_from_json(settled).to_json() != settled) std::abort();
    } catch (const ombrix::RecordingFormatError&) {
    }
    return 0;
}
