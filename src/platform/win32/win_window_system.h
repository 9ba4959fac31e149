#pragma once

// Windows and processes through the Win32 user-interface and process
// services. Stateless; every call may come from any thread.

#include "platform/window_system.h"

namespace ombrix::win32 {

class Win32WindowSystem : public WindowSystem {
public:
    WindowHandle foreground_window() const override;
    std::string window_title(WindowHandle window) const override;
    std::optional<ScreenRect> window_rect(WindowHandle window) const override;
    std::vector<WindowHandle> top_level_windows() const override;
    bool is_visible(WindowHandle window) const override;
    bool is_on_screen(WindowHandle window) const override;
    bool hidden_from_capture(WindowHandle window) const override;
    std::optional<std::uint32_t> window_process_id(WindowHandle window) const override;
    std::string process_image_path(std::uint32_t process_id) const override;
    std::uint32_t current_process_id() const override;
    WindowHandle window_at(int x, int y) const override;
    std::string window_class(WindowHandle window) const override;
};

}  // namespace ombrix::win32
