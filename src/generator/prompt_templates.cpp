#include "generator/prompt_templates.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <thread>

#include "utils/base64.h"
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

// Each screenshot as sent, or nothing when it cannot be encoded. The files
// are taken one at a time by up to four threads (one per core; each file's
// own work is mostly serial), whichever is free next, so a large picture
// does not hold up the others. Four at most: each holds one decoded
// picture, up to 120 MB at the size cap.
std::vector<std::optional<PreparedScreenshot>> encode_all(const std::vector<ScreenshotToSend>& shots) {
    std::vector<std::optional<PreparedScreenshot>> encoded(shots.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < shots.size(); i = next++) {
            try {
                PreparedScreenshot shot{shots[i], i + 1,
                                        compress_screenshot(utf8_path(shots[i].path), 800, 70, shots[i].cover)};
                const auto [width, height] = jpeg_size(shot.jpeg);
                shot.width = width;
                shot.height = height;
                encoded[i] = std::move(shot);
            } catch (const std::exception&) {
                encoded[i].reset();
            }
        }
    };
    const std::size_t cores = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 4);
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < std::min(cores, shots.size()); ++t) helpers.emplace_back(work);
    work();
    for (auto& helper : helpers) helper.join();
    return encoded;
}

}  // namespace

std::string recording_block_text(const Recording& recording) {
    return "Generate a Robot Framework .robot script from the following recorded actions.\n\n## Recording "
           "JSON\n\n```json\n" +
           recording.model_json() + "\n```\n\n";
}

PreparedMessage prepare_user_message(const Recording& recording, const std::vector<ScreenshotToSend>& screenshots) {
    PreparedMessage message;
    message.recording_text = recording_block_text(recording);
    std::vector<ScreenshotToSend> existing;
    for (const auto& shot : screenshots) {
        std::error_code error;
        if (!shot.path.empty() && std::filesystem::is_regular_file(utf8_path(shot.path), error))
            existing.push_back(shot);
    }
    message.announced = existing.size();
    for (auto& shot : encode_all(existing))
        if (shot) message.screenshots.push_back(std::move(*shot));
    return message;
}

Json user_message_content(const PreparedMessage& message) {
    Json blocks = Json::array();
    blocks.push_back(text_block(message.recording_text));
    if (message.announced > 0) {
        const std::string n = std::to_string(message.announced);
        blocks.push_back(text_block("## Screenshots (" + n +
                                    " captured)\n\nThe following screenshots show the screen state at various steps "
                                    "during recording. Use them to understand the UI context and verify element "
                                    "positions."));
        for (const auto& shot : message.screenshots) {
            blocks.push_back(text_block("Screenshot " + std::to_string(shot.number) + " of " + n + ":"));
            blocks.push_back(image_block(base64_encode(shot.jpeg)));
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

Json build_user_message(const Recording& recording, const std::vector<ScreenshotToSend>& screenshots) {
    return user_message_content(prepare_user_message(recording, screenshots));
}

}  // namespace ombrix
