#pragma once

// Work for a background thread whose outcome comes back to a window: the
// work runs on a detached thread (start_background_work), and its result,
// or the text of what it threw, is handed to the UI thread, and there only
// while `context` still lives. The callbacks may use `context` freely.

#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>
#include <string>

#include "ui/ui_thread.h"
#include "utils/background_work.h"

namespace ombrix::ui {

template <typename Result>
void run_in_background(QObject* context, std::function<Result()> work, std::function<void(Result)> on_done,
                       std::function<void(const std::string& error)> on_error) {
    QPointer<QObject> guard(context);
    start_background_work(
        [guard, work = std::move(work), on_done = std::move(on_done), on_error = std::move(on_error)] {
            try {
                Result result = work();
                post_to_ui(guard, [on_done, result = std::move(result)]() mutable { on_done(std::move(result)); });
            } catch (const std::exception& e) {
                post_to_ui(guard, [on_error, error = std::string(e.what())] { on_error(error); });
            }
        });
}

}  // namespace ombrix::ui
