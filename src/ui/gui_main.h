#pragma once

// The window front end: start-up, the main window and the end of the
// process.

namespace ombrix::ui {

// Builds the application, the settings and the main window and runs until
// the window closes; returns the exit status (2 without a desktop).
int run_window_program(int argc, char** argv);

// How the window front end ends: when a generation, an upload or a sign-in
// still runs on its background thread, the process ends at once with
// `status` (streams flushed, nothing torn down under the running work);
// otherwise `status` is returned for a normal exit.
int finish_window_program(int status);

}  // namespace ombrix::ui
