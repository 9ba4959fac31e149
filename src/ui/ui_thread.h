#pragma once

#include <functional>

class QObject;

namespace ombrix {

// Runs `task` on the UI thread, after the tasks posted before it. Callable
// from any thread once the QApplication exists; a task posted after the
// application ended is dropped. A task that touches a widget must guard it,
// since the widget may be gone by the time it runs: the form below does.
void post_to_ui(std::function<void()> task);

// The same, for a task about `context`: it runs only while `context` lives.
void post_to_ui(QObject* context, std::function<void()> task);

}  // namespace ombrix
