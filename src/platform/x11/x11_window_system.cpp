#include "platform/x11/x11_window_system.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <filesystem>

namespace ombrix::x11 {

X11WindowSystem::X11WindowSystem(DisplayPtr display) : _display(std::move(display)) {
    Display* d = _display.get();
    _root = DefaultRootWindow(d);
    _net_active_window = atom(d, "_NET_ACTIVE_WINDOW");
    _net_client_list = atom(d, "_NET_CLIENT_LIST");
    _net_wm_name = atom(d, "_NET_WM_NAME");
    _net_wm_pid = atom(d, "_NET_WM_PID");
    _net_frame_extents = atom(d, "_NET_FRAME_EXTENTS");
    _wm_state = atom(d, "WM_STATE");
    _utf8_string = atom(d, "UTF8_STRING");
}

WindowHandle X11WindowSystem::foreground_window() const {
    std::lock_guard guard(_lock);
    const auto items = property_items(_display.get(), _root, _net_active_window, XA_WINDOW);
    return items && !items->empty() ? (*items)[0] : 0;
}

std::string X11WindowSystem::window_title(WindowHandle window) const {
    if (window == 0) return {};
    std::lock_guard guard(_lock);
    Display* d = _display.get();
    const Window w = static_cast<Window>(window);
    if (auto title = property_text(d, w, _net_wm_name)) return *title;
    // Without EWMH's UTF-8 name, ICCCM's WM_NAME: Latin-1 or compound text.
    Atom type = None;
    auto legacy = property_text(d, w, XA_WM_NAME, &type);
    if (!legacy) return {};
    if (type == XA_STRING) return latin1_to_utf8(*legacy);
    if (type == _utf8_string) return *legacy;
    XTextProperty property{reinterpret_cast<unsigned char*>(legacy->data()), type, 8, legacy->size()};
    char** list = nullptr;
    int count = 0;
    std::string title;
    if (Xutf8TextPropertyToTextList(d, &property, &list, &count) >= Success && list && count > 0) title = list[0];
    if (list) XFreeStringList(list);
    return title;
}

std::optional<ScreenRect> X11WindowSystem::window_rect(WindowHandle window) const {
    if (window == 0) return std::nullopt;
    std::lock_guard guard(_lock);
    Display* d = _display.get();
    const Window w = static_cast<Window>(window);
    ErrorTrap trap;
    XWindowAttributes attributes{};
    int x = 0, y = 0;
    Window child = 0;
    if (!XGetWindowAttributes(d, w, &attributes) || !XTranslateCoordinates(d, w, _root, 0, 0, &x, &y, &child) ||
        trap.failed())
        return std::nullopt;
    ScreenRect rect{x, y, x + attributes.width, y + attributes.height};
    // The window manager's frame belongs to the window, as on Windows.
    if (const auto extents = property_items(d, w, _net_frame_extents, XA_CARDINAL); extents && extents->size() == 4) {
        rect.left -= static_cast<int>((*extents)[0]);
        rect.right += static_cast<int>((*extents)[1]);
        rect.top -= static_cast<int>((*extents)[2]);
        rect.bottom += static_cast<int>((*extents)[3]);
    }
    return rect;
}

std::vector<WindowHandle> X11WindowSystem::top_level_windows() const {
    std::lock_guard guard(_lock);
    const auto items = property_items(_display.get(), _root, _net_client_list, XA_WINDOW);
    if (!items) return {};
    return std::vector<WindowHandle>(items->begin(), items->end());
}

bool X11WindowSystem::is_on_screen(WindowHandle window) const {
    if (window == 0) return false;
    std::lock_guard guard(_lock);
    ErrorTrap trap;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(_display.get(), static_cast<Window>(window), &attributes) || trap.failed()) return false;
    return attributes.map_state == IsViewable;
}

bool X11WindowSystem::is_visible(WindowHandle window) const {
    if (window == 0) return false;
    std::lock_guard guard(_lock);
    Display* d = _display.get();
    const Window w = static_cast<Window>(window);
    ErrorTrap trap;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(d, w, &attributes) || trap.failed()) return false;
    if (attributes.map_state == IsViewable) return true;
    // A minimised window is unmapped here but still "visible" in the sense
    // of Windows' IsWindowVisible: ICCCM marks it iconic.
    const auto state = property_items(d, w, _wm_state, _wm_state);
    return state && !state->empty() && (*state)[0] == IconicState;
}

std::optional<std::uint32_t> X11WindowSystem::window_process_id(WindowHandle window) const {
    if (window == 0) return std::nullopt;
    std::lock_guard guard(_lock);
    const auto items = property_items(_display.get(), static_cast<Window>(window), _net_wm_pid, XA_CARDINAL);
    if (!items || items->empty()) return std::nullopt;
    return static_cast<std::uint32_t>((*items)[0]);
}

std::string X11WindowSystem::process_image_path(std::uint32_t process_id) const {
    if (process_id == 0) return {};
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/" + std::to_string(process_id) + "/exe", error);
    return error ? std::string() : path.string();
}

std::uint32_t X11WindowSystem::current_process_id() const {
    return static_cast<std::uint32_t>(::getpid());
}

std::string X11WindowSystem::window_class(WindowHandle window) const {
    if (window == 0) return {};
    std::lock_guard guard(_lock);
    XClassHint hint{nullptr, nullptr};
    if (!XGetClassHint(_display.get(), static_cast<Window>(window), &hint)) return {};
    std::string found = hint.res_class ? hint.res_class : "";
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return found;
}

namespace {

// The client window in or below `window`: the one with WM_STATE, as
// XmuClientWindow finds it (a window manager's frame holds its client).
Window client_below(Display* d, Window window, Atom wm_state, int depth = 0) {
    if (const auto state = property_items(d, window, wm_state, wm_state); state && !state->empty()) return window;
    if (depth > 4) return 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, window, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = count; i-- > 0 && !found;) found = client_below(d, children[i], wm_state, depth + 1);
    if (children) XFree(children);
    return found;
}

}  // namespace

WindowHandle X11WindowSystem::window_at(int x, int y) const {
    std::lock_guard guard(_lock);
    Display* d = _display.get();
    ErrorTrap trap;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, _root, &root, &parent, &children, &count)) return 0;
    // Children come bottom to top: the first from the top that is mapped
    // and holds the point is the one under the pointer.
    Window hit = 0;
    for (unsigned i = count; i-- > 0;) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(d, children[i], &attributes) || attributes.map_state != IsViewable ||
            attributes.c_class == InputOnly)
            continue;
        const int border = attributes.border_width;
        if (x >= attributes.x && x < attributes.x + attributes.width + 2 * border && y >= attributes.y &&
            y < attributes.y + attributes.height + 2 * border) {
            hit = children[i];
            break;
        }
    }
    if (children) XFree(children);
    if (!hit || trap.failed()) return 0;
    // A frame's client, or the window itself (a menu or a tooltip has no
    // WM_STATE).
    const Window client = client_below(d, hit, _wm_state);
    return trap.failed() ? 0 : (client ? client : hit);
}

}  // namespace ombrix::x11
