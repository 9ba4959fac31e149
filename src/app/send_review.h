#pragma once

// What one generation sends to the model, prepared before anything leaves
// the machine: the recording as the model reads it, the pictures as they
// go (scaled, covered) and those that stay here, with why. The review
// dialog shows this object and "Gerar Script" sends exactly it.

#include <cstddef>
#include <string>
#include <vector>

#include "generator/prompt_templates.h"
#include "models/json.h"
#include "models/recording.h"

namespace ombrix {

// A picture of the recording that is not sent.
struct LeftOutPicture {
    std::size_t action_number = 0;  // from 1
    std::string path;
    std::string reason;  // Portuguese, as the dialog says it
};

struct SendReview {
    std::string model;
    PreparedMessage message;
    std::vector<LeftOutPicture> left_out;

    std::size_t image_bytes() const;
    // The body of the generation request: what the generator sends.
    Json request_body() const;
};

// Selects and encodes the pictures (a worker's job: it reads and encodes
// files) and sorts out those that stay.
SendReview review_sending(const Recording& recording, const std::string& model);

}  // namespace ombrix
