// Feeds arbitrary bytes to the document reader. Every input must end in a
// recording or a RecordingFormatError. A document the writer produced reads
// back whole: after the first write (which drops what the reader does not
// take back), writing and reading again changes nothing.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "models/recording.h"
#include "utils/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const ombrix::Recording first = ombrix::recording_from_json(text);
        for (const auto& action : first.actions()) (void)action->display_text();
        const std::string settled = ombrix::recording_from_json(first.to_json()).to_json();
        if (ombrix::recording_from_json(settled).to_json() != settled) std::abort();
    } catch (const ombrix::RecordingFormatError&) {
    }
    return 0;
}
