#pragma once

// What a generation request sends to the Messages API: the fixed system
// prompt and the content of the one user message.

#include <string>
#include <string_view>
#include <vector>

#include "models/recording.h"

namespace ombrix {

// The system prompt (English Markdown), kept in system_prompt.md.
extern const std::string_view SYSTEM_PROMPT;

// The first text block: the instruction and the recording document as JSON
// (the document writer's own text) in a json fence.
std::string recording_block_text(const Recording& recording);

// The content blocks of the user message: the recording block, then for the
// screenshots that exist a header block and, per screenshot that can be
// encoded, its caption and image, then the closing reminder. A screenshot
// that is missing or cannot be read is left out without a word.
Json build_user_message(const Recording& recording, const std::vector<std::string>& screenshot_paths);

}  // namespace ombrix
