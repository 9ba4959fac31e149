#pragma once

// The CLIPBOARD selection's text on X11, asked as UTF8_STRING (STRING as a
// fallback) from a hidden window of our own. XFixes tells when another
// client took the selection over, which is how a copy shows itself. A copy
// its owner marks as a password (x-kde-passwordManagerHint "secret", as
// KeePassXC and KDE's password managers do) is never read.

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
    enum class Answer { given, refused, late };
    // Asks the owner for the selection as `target` into our property.
    Answer _request(Atom target, std::chrono::steady_clock::time_point deadline);
    std::optional<std::string> _convert(Atom target, std::chrono::steady_clock::time_point deadline);
    // Whether the owner marks its copy as a password; an owner that does
    // not answer in time counts as one.
    bool _marked_secret(std::chrono::steady_clock::time_point deadline);

    std::mutex _lock;
    DisplayPtr _display;
    Window _window = 0;
    int _xfixes_event_base = -1;
    Atom _clipboard = None, _utf8_string = None, _property = None, _incr = None, _targets = None, _password_hint = None;
};

}  // namespace ombrix::x11
