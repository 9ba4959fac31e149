#pragma once

// Windows and processes over EWMH: _NET_ACTIVE_WINDOW, _NET_CLIENT_LIST,
// _NET_WM_NAME (WM_NAME as fallback), _NET_WM_PID and /proc/PID/exe. Needs
// a window manager that keeps those properties (openbox, mutter, kwin...).
// One connection, shared by the callers under a lock.

#include <mutex>

#include "platform/window_system.h"
#include "platform/x11/x11_display.h"

namespace ombrix::x11 {

class X11WindowSystem : public WindowSystem {
public:
    explicit X11WindowSystem(DisplayPtr display);

    WindowHandle foreground_window() const override;
    std::string window_title(WindowHandle window) const override;
    std::optional<ScreenRect> window_rect(WindowHandle window) const override;
    std::vector<WindowHandle> top_level_windows() const override;
    bool is_visible(WindowHandle window) const override;
    bool is_on_screen(WindowHandle window) const override;
    std::optional<std::uint32_t> window_process_id(WindowHandle window) const override;
    std::string process_image_path(std::uint32_t process_id) const override;
    std::uint32_t current_process_id() const override;
    std::string window_class(WindowHandle window) const override;
    WindowHandle window_at(int x, int y) const override;

private:
    mutable std::mutex _lock;
    DisplayPtr _display;
    Window _root = 0;
    Atom _net_active_window = None, _net_client_list = None, _net_wm_name = None, _net_wm_pid = None;
    Atom _net_frame_extents = None, _wm_state = None, _utf8_string = None;
};

}  // namespace ombrix::x11
