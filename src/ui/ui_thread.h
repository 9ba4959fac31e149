#pragma once

#include <functional>

namespace ombrix {

// Runs `task` on the UI thread, after the tasks posted before it. Callable
// from any thread once the QApplication exists; a task posted after the
// application ended is dropped. A task that touches a widget must guard it
// with QPointer, since the widget may be gone by the time it runs.
void post_to_ui(std::function<void()> task);

}  // namespace ombrix
