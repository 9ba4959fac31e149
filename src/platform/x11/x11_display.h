#pragma once

// Small helpers over Xlib shared by the X11 backend: an owned connection,
// a trap for protocol errors (Xlib's default handler ends the process on a
// window that vanished mid-query), and typed property reads.

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ombrix::x11 {

struct DisplayCloser {
    void operator()(Display* display) const {
        if (display) XCloseDisplay(display);
    }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Installs the error handlers once per process and makes Xlib thread-safe.
// Call before the first connection.
void init_xlib();

// A new connection to $DISPLAY, or null.
DisplayPtr open_display();

// Counts protocol errors raised on this thread while it lives.
class ErrorTrap {
public:
    ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    // Whether an error came back. After a request with a reply (a property
    // read, XGetWindowAttributes, XGetImage) Xlib has already taken its
    // error, if any, when the call returns.
    bool failed() const;
    // For requests without a reply: waits for the server to process what
    // was sent, then tells.
    bool failed_after_sync(Display* display) const;

private:
    int _saved;
};

Atom atom(Display* display, const char* name);

// A property's items of `format` bits (8, 16 or 32; 32-bit items come as
// longs); nothing when the window has no such property or is gone.
std::optional<std::vector<unsigned long>> property_items(Display* display, Window window, Atom property, Atom type);
std::optional<std::string> property_text(Display* display, Window window, Atom property, Atom* actual_type = nullptr);

// ISO 8859-1 bytes as UTF-8.
std::string latin1_to_utf8(const std::string& text);

}  // namespace ombrix::x11
