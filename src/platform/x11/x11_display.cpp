#include "platform/x11/x11_display.h"

#include <X11/Xatom.h>

#include <mutex>

namespace ombrix::x11 {
namespace {

thread_local int trapped_errors = 0;

int on_x_error(Display*, XErrorEvent*) {
    // Windows come and go while we look at them: an error is an empty
    // answer, never the end of the program.
    ++trapped_errors;
    return 0;
}

}  // namespace

void init_xlib() {
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        XSetErrorHandler(on_x_error);
    });
}

DisplayPtr open_display() {
    init_xlib();
    return DisplayPtr(XOpenDisplay(nullptr));
}

ErrorTrap::ErrorTrap() : _saved(trapped_errors) {}

bool ErrorTrap::failed() const {
    return trapped_errors != _saved;
}

bool ErrorTrap::failed_after_sync(Display* display) const {
    XSync(display, False);
    return failed();
}

Atom atom(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

namespace {

struct XFreeDeleter {
    void operator()(unsigned char* data) const {
        if (data) XFree(data);
    }
};

struct RawProperty {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    std::unique_ptr<unsigned char, XFreeDeleter> data;
};

std::optional<RawProperty> read_property(Display* display, Window window, Atom property, Atom type) {
    ErrorTrap trap;
    RawProperty raw;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Up to 4 MB of items in one read: titles and window lists are far
    // smaller.
    const int status = XGetWindowProperty(display, window, property, 0, 1L << 20, False, type, &raw.type, &raw.format,
                                          &raw.count, &after, &data);
    raw.data.reset(data);
    if (trap.failed() || status != Success || raw.type == None) return std::nullopt;
    return raw;
}

}  // namespace

std::optional<std::vector<unsigned long>> property_items(Display* display, Window window, Atom property, Atom type) {
    auto raw = read_property(display, window, property, type);
    if (!raw || raw->format != 32) return std::nullopt;
    const auto* items = reinterpret_cast<const unsigned long*>(raw->data.get());
    return std::vector<unsigned long>(items, items + raw->count);
}

std::optional<std::string> property_text(Display* display, Window window, Atom property, Atom* actual_type) {
    auto raw = read_property(display, window, property, AnyPropertyType);
    if (!raw || raw->format != 8) return std::nullopt;
    if (actual_type) *actual_type = raw->type;
    return std::string(reinterpret_cast<const char*>(raw->data.get()), raw->count);
}

std::string latin1_to_utf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace ombrix::x11
