#pragma once

// The operating system's windows and processes, as the recorder queries
// them. Backends: Win32 (GetForegroundWindow, EnumWindows, ...), X11 over
// EWMH (_NET_ACTIVE_WINDOW, _NET_CLIENT_LIST, _NET_WM_PID, ...), and a
// scripted one for tests. Every call may come from any thread at the same
// time; a failure gives the empty result documented for it, never an error.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/geometry.h"

namespace ombrix {

// A top-level window; 0 is no window. The same window gives the same value
// in every call.
using WindowHandle = std::uint64_t;

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // The foreground (active) window, 0 when there is none.
    virtual WindowHandle foreground_window() const = 0;
    // The window's title as UTF-8, untrimmed; empty when it has none.
    virtual std::string window_title(WindowHandle window) const = 0;
    // The window's rectangle in screen pixels; nothing on failure.
    virtual std::optional<ScreenRect> window_rect(WindowHandle window) const = 0;
    // Every top-level window, in the system's order.
    virtual std::vector<WindowHandle> top_level_windows() const = 0;
    virtual bool is_visible(WindowHandle window) const = 0;
    // The id of the process that owns the window; nothing when unknown.
    virtual std::optional<std::uint32_t> window_process_id(WindowHandle window) const = 0;
    // The full path of the process's executable; empty when the process
    // cannot be opened or asked.
    virtual std::string process_image_path(std::uint32_t process_id) const = 0;
    // The window's class (Win32's class name, X11's WM_CLASS class); empty
    // when it has none or cannot be read.
    virtual std::string window_class(WindowHandle window) const {
        (void)window;
        return {};
    }
    // Whether the window shows on the screen: visible and not minimised.
    virtual bool is_on_screen(WindowHandle window) const { return is_visible(window); }
    // Whether the system itself leaves the window out of screen captures
    // (Windows' display affinity); such a window need not be painted out.
    virtual bool hidden_from_capture(WindowHandle window) const {
        (void)window;
        return false;
    }
    // This program's own process id.
    virtual std::uint32_t current_process_id() const = 0;
    // The top-level window under the point, the window manager's frame
    // counting as its window's; 0 when there is none or it cannot be told.
    virtual WindowHandle window_at(int x, int y) const {
        (void)x;
        (void)y;
        return 0;
    }
};

}  // namespace ombrix
