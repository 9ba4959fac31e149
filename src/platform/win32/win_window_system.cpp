#include "platform/win32/win_window_system.h"

#include <windows.h>

#include "platform/win32/win_handle.h"
#include "utils/wide_text.h"

namespace ombrix::win32 {
namespace {

HWND to_hwnd(WindowHandle window) {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
}

WindowHandle to_handle(HWND hwnd) {
    return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(hwnd));
}

BOOL CALLBACK collect_window(HWND hwnd, LPARAM list) {
    reinterpret_cast<std::vector<WindowHandle>*>(list)->push_back(to_handle(hwnd));
    return TRUE;  // never cut short
}

}  // namespace

WindowHandle Win32WindowSystem::window_at(int x, int y) const {
    // The process is per-monitor DPI aware, so hook points are the
    // physical pixels WindowFromPoint takes.
    const HWND hit = WindowFromPoint(POINT{x, y});
    return hit ? to_handle(GetAncestor(hit, GA_ROOT)) : 0;
}

WindowHandle Win32WindowSystem::foreground_window() const {
    return to_handle(GetForegroundWindow());
}

std::string Win32WindowSystem::window_title(WindowHandle window) const {
    if (window == 0) return {};
    const HWND hwnd = to_hwnd(window);
    const int length = GetWindowTextLengthW(hwnd);
    if (length <= 0) return {};
    std::wstring buffer(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(hwnd, buffer.data(), length + 1);
    buffer.resize(wcsnlen(buffer.c_str(), buffer.size()));  // up to the first terminating zero
    return narrow(buffer);
}

std::optional<ScreenRect> Win32WindowSystem::window_rect(WindowHandle window) const {
    if (window == 0) return std::nullopt;
    RECT rect{};
    if (!GetWindowRect(to_hwnd(window), &rect)) return std::nullopt;
    return ScreenRect{rect.left, rect.top, rect.right, rect.bottom};
}

std::vector<WindowHandle> Win32WindowSystem::top_level_windows() const {
    std::vector<WindowHandle> windows;
    EnumWindows(collect_window, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

bool Win32WindowSystem::is_visible(WindowHandle window) const {
    return window != 0 && IsWindowVisible(to_hwnd(window));
}

bool Win32WindowSystem::is_on_screen(WindowHandle window) const {
    return window != 0 && IsWindowVisible(to_hwnd(window)) && !IsIconic(to_hwnd(window));
}

bool Win32WindowSystem::hidden_from_capture(WindowHandle window) const {
    // WDA_EXCLUDEFROMCAPTURE (Windows 10 2004 and later); older systems
    // refuse it when it is set, and the window is painted out instead.
    DWORD affinity = 0;
    return window != 0 && GetWindowDisplayAffinity(to_hwnd(window), &affinity) && affinity == 0x11;
}

std::optional<std::uint32_t> Win32WindowSystem::window_process_id(WindowHandle window) const {
    if (window == 0) return std::nullopt;
    DWORD process_id = 0;
    if (!GetWindowThreadProcessId(to_hwnd(window), &process_id) || process_id == 0) return std::nullopt;
    return static_cast<std::uint32_t>(process_id);
}

std::string Win32WindowSystem::process_image_path(std::uint32_t process_id) const {
    // The limited query right is all that many processes grant; it is
    // enough for QueryFullProcessImageNameW (GetModuleFileNameExW wants
    // PROCESS_VM_READ as well).
    const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
    if (!process) return {};
    std::wstring path(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = static_cast<DWORD>(path.size());
        if (QueryFullProcessImageNameW(process.get(), 0, path.data(), &size)) {
            path.resize(size);
            return narrow(path);
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
        path.resize(path.size() * 4);  // long paths beyond MAX_PATH
    }
    return {};
}

std::uint32_t Win32WindowSystem::current_process_id() const {
    return GetCurrentProcessId();
}

std::string Win32WindowSystem::window_class(WindowHandle window) const {
    if (window == 0) return {};
    wchar_t buffer[256] = {};  // class names are at most 256 characters
    const int length = GetClassNameW(to_hwnd(window), buffer, 256);
    return length > 0 ? narrow(std::wstring(buffer, static_cast<std::size_t>(length))) : std::string();
}

}  // namespace ombrix::win32
