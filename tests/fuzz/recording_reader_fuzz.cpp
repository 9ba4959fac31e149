// Feeds arbitrary bytes to the document reader. Every input must end in a
// recording or a RecordingFormatError; a recording that was read must write
// and read back to the same document.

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
        const std::string written = first.to_json();
        const ombrix::Recording second = ombrix::recording_from_json(written);
        if (second.to_json() != written) std::abort();
    } catch (const ombrix::RecordingFormatError&) {
    }
    return 0;
}
