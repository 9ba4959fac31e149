#include "platform/fake/fake_input.h"

namespace ombrix {

class FakeHook : public InputHook {
public:
    FakeHook(FakeInputSource& source, bool mouse) : _source(source), _mouse(mouse) {}
    ~FakeHook() override {
        std::lock_guard guard(_source._lock);
        if (_mouse) {
            _source._on_button = nullptr;
            _source._on_wheel = nullptr;
        } else {
            _source._on_key = nullptr;
        }
    }

private:
    FakeInputSource& _source;
    bool _mouse;
};

std::unique_ptr<InputHook> FakeInputSource::start_mouse_hook(ButtonHandler on_button, WheelHandler on_wheel) {
    std::lock_guard guard(_lock);
    if (_failing) return nullptr;
    _on_button = std::move(on_button);
    _on_wheel = std::move(on_wheel);
    return std::make_unique<FakeHook>(*this, true);
}

std::unique_ptr<InputHook> FakeInputSource::start_keyboard_hook(KeyHandler on_key) {
    std::lock_guard guard(_lock);
    if (_failing) return nullptr;
    _on_key = std::move(on_key);
    return std::make_unique<FakeHook>(*this, false);
}

void FakeInputSource::set_failing(bool failing) {
    std::lock_guard guard(_lock);
    _failing = failing;
}

bool FakeInputSource::click(int x, int y, MouseButton button, bool pressed) {
    ButtonHandler handler;
    {
        std::lock_guard guard(_lock);
        handler = _on_button;
    }
    if (!handler) return false;
    handler(MouseButtonEvent{x, y, button, pressed});
    return true;
}

bool FakeInputSource::wheel(int x, int y, int dx, int dy) {
    WheelHandler handler;
    {
        std::lock_guard guard(_lock);
        handler = _on_wheel;
    }
    if (!handler) return false;
    handler(MouseWheelEvent{x, y, dx, dy});
    return true;
}

bool FakeInputSource::key(const KeyEvent& event) {
    KeyHandler handler;
    {
        std::lock_guard guard(_lock);
        handler = _on_key;
    }
    if (!handler) return false;
    handler(event);
    return true;
}

void FakeInputSource::tap(const KeyEvent& event) {
    KeyEvent down = event;
    down.pressed = true;
    key(down);
    KeyEvent up = event;
    up.pressed = false;
    key(up);
}

void FakeInputSource::type(std::string_view text) {
    for (char c : text) tap(c == ' ' ? KeyEvent{NamedKey::space, " ", "space", true} : char_key(std::string(1, c)));
}

bool FakeInputSource::mouse_hooked() const {
    std::lock_guard guard(_lock);
    return static_cast<bool>(_on_button);
}

bool FakeInputSource::keyboard_hooked() const {
    std::lock_guard guard(_lock);
    return static_cast<bool>(_on_key);
}

KeyEvent named_key(NamedKey key, bool pressed) {
    KeyEvent event;
    event.named = key;
    event.hook_name = "named";
    event.pressed = pressed;
    return event;
}

KeyEvent char_key(std::string character, bool pressed) {
    KeyEvent event;
    event.hook_name = character;
    event.character = std::move(character);
    event.pressed = pressed;
    return event;
}

void FakeClipboardReader::set_text(std::optional<std::string> text, bool marked_secret) {
    std::lock_guard guard(_lock);
    _text = std::move(text);
    _marked_secret = marked_secret;
}

std::optional<std::string> FakeClipboardReader::read_text(ClipboardOperation, std::chrono::milliseconds) {
    std::lock_guard guard(_lock);
    ++_reads;
    if (_marked_secret) return std::nullopt;
    return _text;
}

int FakeClipboardReader::reads() const {
    std::lock_guard guard(_lock);
    return _reads;
}

}  // namespace ombrix
