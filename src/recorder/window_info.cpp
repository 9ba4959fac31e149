#include "recorder/window_info.h"

#include "utils/utf8.h"

namespace ombrix {

std::string get_foreground_window_title(const WindowSystem& system) {
    const WindowHandle window = system.foreground_window();
    return window == 0 ? std::string() : system.window_title(window);
}

WindowHandle get_foreground_hwnd(const WindowSystem& system) {
    return system.foreground_window();
}

std::optional<WindowRect> get_foreground_window_rect(const WindowSystem& system) {
    const WindowHandle window = system.foreground_window();
    if (window == 0) return std::nullopt;
    const auto rect = system.window_rect(window);
    if (!rect) return std::nullopt;
    return WindowRect{
        rect->left, rect->top, rect->right, rect->bottom, rect->right - rect->left, rect->bottom - rect->top};
}

std::pair<int, int> get_relative_coordinates(int x, int y, const WindowRect& rect) {
    return {x - rect.left, y - rect.top};
}

std::map<WindowHandle, std::string> get_visible_windows(const WindowSystem& system) {
    std::map<WindowHandle, std::string> windows;
    for (const WindowHandle window : system.top_level_windows()) {
        if (!system.is_visible(window)) continue;
        const std::string title = system.window_title(window);
        const std::string_view trimmed = utf8_trim(title);
        if (!trimmed.empty()) windows[window] = std::string(trimmed);
    }
    return windows;
}

std::string get_window_process_name(const WindowSystem& system, WindowHandle window) {
    const auto process = system.window_process_id(window);
    if (!process) return {};
    const std::string path = system.process_image_path(*process);
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace ombrix
