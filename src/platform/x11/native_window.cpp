#include "platform/native_window.h"

#include <cstdlib>
#include <string_view>

#include "platform/x11/x11_display.h"

namespace ombrix {

// Qt's X11 windows are the client windows themselves; the window manager's
// frame around them is never what _NET_ACTIVE_WINDOW reports.
std::uint64_t top_level_window_handle(std::uint64_t toolkit_window_id) {
    return toolkit_window_id;
}

bool keep_out_of_screen_captures(std::uint64_t) {
    return false;  // X11 has no such request
}

bool windows_can_be_shown() {
    if (const char* platform = std::getenv("QT_QPA_PLATFORM"); platform && *platform) {
        const std::string_view name(platform);
        if (name.substr(0, 3) != "xcb") return true;  // offscreen, wayland, vnc...: Qt reports its own errors
    } else if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland) {
        return true;
    }
    x11::init_xlib();
    return x11::open_display() != nullptr;
}

}  // namespace ombrix
