#pragma once

#include <cstdint>

namespace ombrix {

// The handle of the top-level window that the user sees, from the window
// id the widget toolkit gives one of our windows, in the form the window
// system's foreground query reports (WindowSystem): on Windows the HWND
// (the parent of the toolkit's window when it has one), on X11 the client
// window that _NET_ACTIVE_WINDOW names. 0 when there is none.
std::uint64_t top_level_window_handle(std::uint64_t toolkit_window_id);

// Asks the window system to leave the top-level window out of every screen
// capture (Windows 10 2004 and later: WDA_EXCLUDEFROMCAPTURE). False where
// it cannot (X11, older Windows): the recorder then paints the window out
// of its own pictures.
bool keep_out_of_screen_captures(std::uint64_t top_level_handle);

}  // namespace ombrix

namespace ombrix {

// Whether windows can be shown: a desktop session to connect to (X11: the
// display named by DISPLAY answers), or a toolkit platform chosen through
// QT_QPA_PLATFORM that needs none. Checked before the toolkit starts, which
// would otherwise abort without a desktop.
bool windows_can_be_shown();

}  // namespace ombrix
