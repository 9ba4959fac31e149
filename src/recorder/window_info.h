#pragma once

// The six window and process queries the input listener makes at each user
// event. None keeps state or reports an error: a failure is an empty result.

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "models/actions.h"
#include "platform/window_system.h"

namespace ombrix {

// The foreground window's title, untrimmed; empty without one.
std::string get_foreground_window_title(const WindowSystem& system);
// The foreground window's handle; 0 without one.
WindowHandle get_foreground_hwnd(const WindowSystem& system);
// The foreground window's rectangle with its width and height; nothing
// without a foreground window or when its rectangle cannot be read.
std::optional<WindowRect> get_foreground_window_rect(const WindowSystem& system);
// The point relative to the rectangle's top-left corner.
std::pair<int, int> get_relative_coordinates(int x, int y, const WindowRect& rect);
// Visible top-level windows with a title that is not blank, handle → title
// without surrounding white space.
std::map<WindowHandle, std::string> get_visible_windows(const WindowSystem& system);
// The file name (no directory) of the executable of the window's process;
// empty when it cannot be found.
std::string get_window_process_name(const WindowSystem& system, WindowHandle window);

}  // namespace ombrix
