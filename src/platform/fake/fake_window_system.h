#pragma once

#include <map>
#include <mutex>

#include "platform/window_system.h"

namespace ombrix {

// Scripted windows and processes for tests; thread-safe.
class FakeWindowSystem : public WindowSystem {
public:
    struct Window {
        WindowHandle handle = 0;
        std::string title;
        std::optional<ScreenRect> rect;
        bool visible = true;
        std::optional<std::uint32_t> process_id;
        bool minimised = false;  // visible, but not on the screen
    };

    void add_window(Window window);
    void remove_window(WindowHandle handle);
    void set_foreground(WindowHandle handle);
    void set_title(WindowHandle handle, std::string title);
    // A process whose image path is `path`; an empty path is one that
    // cannot be opened.
    void add_process(std::uint32_t process_id, std::string path);
    void set_current_process_id(std::uint32_t process_id);
    void set_class(WindowHandle handle, std::string class_name);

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
    // The visible window added last whose rectangle holds the point.
    WindowHandle window_at(int x, int y) const override;

private:
    const Window* _find(WindowHandle handle) const;

    mutable std::mutex _lock;
    std::vector<Window> _windows;  // in creation order
    std::map<std::uint32_t, std::string> _processes;
    std::map<WindowHandle, std::string> _classes;
    WindowHandle _foreground = 0;
    std::uint32_t _current_process = 1;
};

}  // namespace ombrix
