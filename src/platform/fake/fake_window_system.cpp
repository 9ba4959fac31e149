#include "platform/fake/fake_window_system.h"

#include <algorithm>

namespace ombrix {

const FakeWindowSystem::Window* FakeWindowSystem::_find(WindowHandle handle) const {
    const auto it = std::find_if(_windows.begin(), _windows.end(), [&](const Window& w) { return w.handle == handle; });
    return it == _windows.end() ? nullptr : &*it;
}

void FakeWindowSystem::add_window(Window window) {
    std::lock_guard guard(_lock);
    _windows.push_back(std::move(window));
}

void FakeWindowSystem::remove_window(WindowHandle handle) {
    std::lock_guard guard(_lock);
    std::erase_if(_windows, [&](const Window& w) { return w.handle == handle; });
    if (_foreground == handle) _foreground = 0;
}

void FakeWindowSystem::set_foreground(WindowHandle handle) {
    std::lock_guard guard(_lock);
    _foreground = handle;
}

void FakeWindowSystem::set_title(WindowHandle handle, std::string title) {
    std::lock_guard guard(_lock);
    for (auto& w : _windows)
        if (w.handle == handle) w.title = std::move(title);
}

void FakeWindowSystem::add_process(std::uint32_t process_id, std::string path) {
    std::lock_guard guard(_lock);
    _processes[process_id] = std::move(path);
}

void FakeWindowSystem::set_current_process_id(std::uint32_t process_id) {
    std::lock_guard guard(_lock);
    _current_process = process_id;
}

WindowHandle FakeWindowSystem::window_at(int x, int y) const {
    std::lock_guard guard(_lock);
    for (auto it = _windows.rbegin(); it != _windows.rend(); ++it) {
        if (it->visible && it->rect && x >= it->rect->left && x < it->rect->right && y >= it->rect->top &&
            y < it->rect->bottom)
            return it->handle;
    }
    return 0;
}

WindowHandle FakeWindowSystem::foreground_window() const {
    std::lock_guard guard(_lock);
    return _foreground;
}

std::string FakeWindowSystem::window_title(WindowHandle window) const {
    std::lock_guard guard(_lock);
    const Window* w = _find(window);
    return w ? w->title : std::string();
}

std::optional<ScreenRect> FakeWindowSystem::window_rect(WindowHandle window) const {
    std::lock_guard guard(_lock);
    const Window* w = _find(window);
    return w ? w->rect : std::nullopt;
}

std::vector<WindowHandle> FakeWindowSystem::top_level_windows() const {
    std::lock_guard guard(_lock);
    std::vector<WindowHandle> handles;
    for (const auto& w : _windows) handles.push_back(w.handle);
    return handles;
}

bool FakeWindowSystem::is_visible(WindowHandle window) const {
    std::lock_guard guard(_lock);
    const Window* w = _find(window);
    return w && w->visible;
}

bool FakeWindowSystem::is_on_screen(WindowHandle window) const {
    std::lock_guard guard(_lock);
    const Window* w = _find(window);
    return w && w->visible && !w->minimised;
}

std::optional<std::uint32_t> FakeWindowSystem::window_process_id(WindowHandle window) const {
    std::lock_guard guard(_lock);
    const Window* w = _find(window);
    return w ? w->process_id : std::nullopt;
}

std::string FakeWindowSystem::process_image_path(std::uint32_t process_id) const {
    std::lock_guard guard(_lock);
    const auto it = _processes.find(process_id);
    return it == _processes.end() ? std::string() : it->second;
}

std::uint32_t FakeWindowSystem::current_process_id() const {
    std::lock_guard guard(_lock);
    return _current_process;
}

std::string FakeWindowSystem::window_class(WindowHandle window) const {
    std::lock_guard guard(_lock);
    const auto found = _classes.find(window);
    return found == _classes.end() || !_find(window) ? std::string() : found->second;
}

void FakeWindowSystem::set_class(WindowHandle handle, std::string class_name) {
    std::lock_guard guard(_lock);
    _classes[handle] = std::move(class_name);
}

}  // namespace ombrix
