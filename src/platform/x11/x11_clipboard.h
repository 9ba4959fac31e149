#pragma once

// The CLIPBOARD selection's text on X11, asked as UTF8_STRING (STRING as a
// fallback) from a hidden window of our own. XFixes tells when another
// client took the selection over, which is how a copy shows itself.

#include <mutex>

#include "platform/clipboard_reader.h"
#include "platform/x11/x11_display.h"

namespace ombrix::x11 {

class X11ClipboardReader : public ClipboardReader {
public:
    X11ClipboardReader();
    ~X11ClipboardReader() override;
    std::optional<std::string> read_text(ClipboardOperation operation, std::chrono::milliseconds limit) override;

private:
    bool _wait_for_event(std::chrono::steady_clock::time_point deadline);
    bool _drain_owner_changes();
    std::optional<std::string> _convert(Atom target, std::chrono::steady_clock::time_point deadline);

    std::mutex _lock;
    DisplayPtr _display;
    Window _window = 0;
    int _xfixes_event_base = -1;
    Atom _clipboard = None, _utf8_string = None, _property = None, _incr = None;
};

}  // namespace ombrix::x11
