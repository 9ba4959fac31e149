#include "generator/prompt_templates.h"

#include <filesystem>
#include <optional>
#include <thread>

#include "utils/image_utils.h"
#include "utils/utf8.h"

namespace ombrix {
namespace {

Json text_block(std::string text) {
    return Json{{"type", "text"}, {"text", std::move(text)}};
}

Json image_block(std::string base64) {
    return Json{{"type", "image"},
                {"source", Json{{"type", "base64"}, {"media_type", "image/jpeg"}, {"data", std::move(base64)}}}};
}

// Each screenshot's base64 text, or nothing when it cannot be encoded. The
// files are encoded on two threads, each file's work being mostly serial.
std::vector<std::optional<std::string>> encode_all(const std::vector<std::string>& paths) {
    std::vector<std::optional<std::string>> encoded(paths.size());
    const auto work = [&](std::size_t first, std::size_t step) {
        for (std::size_t i = first; i < paths.size(); i += step) {
            try {
                encoded[i] = screenshot_to_base64(utf8_path(paths[i]));
            } catch (const std::exception&) {
                encoded[i].reset();
            }
        }
    };
    if (paths.size() < 2) {
        work(0, 1);
    } else {
        std::thread helper(work, 1, 2);
        work(0, 2);
        helper.join();
    }
    return encoded;
}

}  // namespace

std::string recording_block_text(const Recording& recording) {
    return "Generate a Robot Framework .robot script from the following recorded actions.\n\n## Recording "
           "JSON\n\n```json\n" +
           recording.to_json() + "\n```\n\n";
}

Json build_user_message(const Recording& recording, const std::vector<std::string>& screenshot_paths) {
    Json blocks = Json::array();
    blocks.push_back(text_block(recording_block_text(recording)));

    std::vector<std::string> existing;
    for (const auto& path : screenshot_paths) {
        std::error_code error;
        if (!path.empty() && std::filesystem::is_regular_file(utf8_path(path), error)) existing.push_back(path);
    }
    if (!existing.empty()) {
        const std::string n = std::to_string(existing.size());
        blocks.push_back(text_block("## Screenshots (" + n +
                                    " captured)\n\nThe following screenshots show the screen state at various steps "
                                    "during recording. Use them to understand the UI context and verify element "
                                    "positions."));
        auto encoded = encode_all(existing);
        for (std::size_t i = 0; i < existing.size(); ++i) {
            if (!encoded[i]) continue;
            blocks.push_back(text_block("Screenshot " + std::to_string(i + 1) + " of " + n + ":"));
            blocks.push_back(image_block(std::move(*encoded[i])));
        }
    }
    blocks.push_back(
        text_block("\nGenerate the complete .robot file now. Remember:\n"
                   "- Use the checkpoint/skip pattern for every task\n"
                   "- Prefer RPA.Windows locators when element info is available\n"
                   "- Add Take Screenshot at the end of each task\n"
                   "- Use 4-space indentation only\n"
                   "- Output ONLY the .robot content wrapped in ```robot``` markers"));
    return blocks;
}

}  // namespace ombrix
