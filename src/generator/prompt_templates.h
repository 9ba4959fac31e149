#pragma once

// What a generation request sends to the Messages API: the fixed system
// prompt and the content of the one user message.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/recording.h"

namespace ombrix {

// The system prompt (English Markdown), kept in system_prompt.md.
extern const std::string_view SYSTEM_PROMPT;

// A screenshot that goes to the model: its file, and the rectangles painted
// black on the copy that is sent.
struct ScreenshotToSend {
    std::string path;
    std::vector<PixelRect> cover;
    ScreenshotToSend(std::string file = {}, std::vector<PixelRect> covered = {})  // NOLINT: a path alone is one
        : path(std::move(file)), cover(std::move(covered)) {}
    bool operator==(const ScreenshotToSend&) const = default;
};

// The first text block: the instruction and the recording as the model
// reads it (Recording::model_json) in a json fence.
std::string recording_block_text(const Recording& recording);

// A screenshot as the model gets it: scaled, covered, JPEG.
struct PreparedScreenshot {
    ScreenshotToSend source;
    std::size_t number = 0;  // i of "Screenshot i of n"
    std::string jpeg;
    int width = 0;
    int height = 0;
};

// Everything the user message holds, built before anything is sent: what
// a review shows and what the request carries are this one object.
struct PreparedMessage {
    std::string recording_text;  // the first block
    // The screenshots whose file exists: n of "Screenshot i of n".
    std::size_t announced = 0;
    // Those of them that could be encoded, in order.
    std::vector<PreparedScreenshot> screenshots;
};

// Encodes the screenshots (on two threads). A screenshot that is missing
// or cannot be read is left out without a word; the numbers of the others
// stay as they were.
PreparedMessage prepare_user_message(const Recording& recording, const std::vector<ScreenshotToSend>& screenshots);

// The content blocks of the user message: the recording block, then for the
// screenshots that exist a header block and, per screenshot that could be
// encoded, its caption and image, then the closing reminder.
Json user_message_content(const PreparedMessage& message);

// prepare_user_message, then user_message_content.
Json build_user_message(const Recording& recording, const std::vector<ScreenshotToSend>& screenshots);

}  // namespace ombrix
