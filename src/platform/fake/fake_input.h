#pragma once

#include <mutex>

#include "platform/clipboard_reader.h"
#include "platform/input_hooks.h"

namespace ombrix {

// Input injected by tests: each call runs the installed handler on the
// calling thread, which plays the hook's event thread.
class FakeInputSource : public InputSource {
public:
    std::unique_ptr<InputHook> start_mouse_hook(ButtonHandler on_button, WheelHandler on_wheel) override;
    std::unique_ptr<InputHook> start_keyboard_hook(KeyHandler on_key) override;

    // Refuses to install hooks from now on.
    void set_failing(bool failing);

    // False when no hook takes the event.
    bool click(int x, int y, MouseButton button = MouseButton::left, bool pressed = true);
    bool wheel(int x, int y, int dx, int dy);
    bool key(const KeyEvent& event);
    // A key going down then up.
    void tap(const KeyEvent& event);
    // A character key going down and up, as typed without modifiers.
    void type(std::string_view text);

    bool mouse_hooked() const;
    bool keyboard_hooked() const;

private:
    friend class FakeHook;
    mutable std::mutex _lock;
    ButtonHandler _on_button;
    WheelHandler _on_wheel;
    KeyHandler _on_key;
    bool _failing = false;
};

// Helpers to spell key events in tests.
KeyEvent named_key(NamedKey key, bool pressed = true);
KeyEvent char_key(std::string character, bool pressed = true);

class FakeClipboardReader : public ClipboardReader {
public:
    // Nothing means the clipboard holds no text. A copy marked secret (a
    // password manager's) is never given, as the real readers do.
    void set_text(std::optional<std::string> text, bool marked_secret = false);
    std::optional<std::string> read_text(ClipboardOperation operation, std::chrono::milliseconds limit) override;
    int reads() const;

private:
    mutable std::mutex _lock;
    std::optional<std::string> _text;
    bool _marked_secret = false;
    int _reads = 0;
};

}  // namespace ombrix
