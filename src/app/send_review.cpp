#include "app/send_review.h"

#include <set>

#include "generator/claude_generator.h"

namespace ombrix {

std::size_t SendReview::image_bytes() const {
    std::size_t total = 0;
    for (const auto& shot : message.screenshots) total += shot.jpeg.size();
    return total;
}

Json SendReview::request_body() const {
    return generation_request_body(message, model);
}

SendReview review_sending(const Recording& recording, const std::string& model) {
    SendReview review;
    review.model = model;
    const std::vector<ScreenshotToSend> selected = select_screenshots(recording);
    review.message = prepare_user_message(recording, selected);
    std::set<std::string> chosen, sent;
    for (const auto& shot : selected) chosen.insert(shot.path);
    for (const auto& shot : review.message.screenshots) sent.insert(shot.source.path);
    const auto actions = recording.actions();
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const RecordedAction& action = *actions[i];
        if (action.screenshot_path.empty() || (action.send_screenshot && sent.contains(action.screenshot_path)))
            continue;
        const char* reason = !action.send_screenshot                    ? "retida por você"
                             : !chosen.contains(action.screenshot_path) ? "fora das 15 escolhidas ao longo da gravação"
                                                                        : "arquivo ausente ou ilegível";
        review.left_out.push_back({i + 1, action.screenshot_path, reason});
    }
    return review;
}

}  // namespace ombrix
