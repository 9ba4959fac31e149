#include "platform/x11/x11_input.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/event_queue.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_keys.h"
#include "utils/diagnostics.h"

namespace ombrix::x11 {
namespace {

std::atomic<long long> longest_callback_ns{0};

struct RawEvent {
    int type = 0;
    unsigned detail = 0;
    unsigned state = 0;  // modifiers, buttons and group before the event
    int x = 0;
    int y = 0;
};

class RecordHook : public InputHook {
public:
    using Dispatch = std::function<void(const RawEvent&)>;

    // Gives nothing when the server refuses.
    static std::unique_ptr<RecordHook> start(int first_event, int last_event, Dispatch dispatch) {
        auto hook = std::unique_ptr<RecordHook>(new RecordHook(std::move(dispatch)));
        if (!hook->_open(first_event, last_event)) return nullptr;
        hook->_event_thread = std::thread([h = hook.get()] {
            while (auto event = h->_queue.pop()) h->_dispatch(*event);
        });
        hook->_reader = std::thread([h = hook.get()] { h->_read(); });
        // Wait until the server is recording, so that no event sent after
        // start returns is missed.
        std::unique_lock guard(hook->_lock);
        hook->_started.wait(guard, [h = hook.get()] { return h->_enabled.has_value(); });
        if (!*hook->_enabled) return nullptr;
        return hook;
    }

    ~RecordHook() override {
        if (_control && _context) {
            XRecordDisableContext(_control.get(), _context);
            XFlush(_control.get());
        }
        if (_wake[1] >= 0) {
            const char byte = 1;
            [[maybe_unused]] const auto written = ::write(_wake[1], &byte, 1);
        }
        if (_reader.joinable()) _reader.join();
        _queue.close();
        if (_event_thread.joinable()) _event_thread.join();
        if (_control && _context) {
            XRecordFreeContext(_control.get(), _context);
            XSync(_control.get(), False);
        }
        for (int fd : _wake)
            if (fd >= 0) ::close(fd);
    }

private:
    explicit RecordHook(Dispatch dispatch) : _dispatch(std::move(dispatch)) {}

    bool _open(int first_event, int last_event) {
        _control = open_display();
        _data = open_display();
        if (!_control || !_data || ::pipe2(_wake, O_CLOEXEC) != 0) return false;
        XRecordRange* range = XRecordAllocRange();
        if (!range) return false;
        range->device_events.first = static_cast<unsigned char>(first_event);
        range->device_events.last = static_cast<unsigned char>(last_event);
        XRecordClientSpec clients = XRecordAllClients;
        ErrorTrap trap;
        _context = XRecordCreateContext(_control.get(), 0, &clients, 1, &range, 1);
        XFree(range);
        if (trap.failed_after_sync(_control.get()) || !_context) {
            _context = 0;
            return false;
        }
        return true;
    }

    void _read() {
        Display* data = _data.get();
        const bool ok =
            XRecordEnableContextAsync(data, _context, &RecordHook::_on_record, reinterpret_cast<XPointer>(this));
        {
            std::lock_guard guard(_lock);
            _enabled = ok;
        }
        _started.notify_all();
        if (!ok) return;
        pollfd fds[2] = {{ConnectionNumber(data), POLLIN, 0}, {_wake[0], POLLIN, 0}};
        for (;;) {
            XRecordProcessReplies(data);
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
            if (fds[1].revents) return;
            if (fds[0].revents & (POLLERR | POLLHUP)) return;
        }
    }

    // Runs inside Xlib on the reader thread: copy and return.
    static void _on_record(XPointer closure, XRecordInterceptData* data) {
        const auto begin = std::chrono::steady_clock::now();
        auto* self = reinterpret_cast<RecordHook*>(closure);
        if (data->category == XRecordFromServer && data->data_len * 4 >= sizeof(xEvent)) {
            const auto* event = reinterpret_cast<const xEvent*>(data->data);
            RawEvent raw;
            raw.type = event->u.u.type & 0x7F;
            raw.detail = event->u.u.detail;
            raw.state = event->u.keyButtonPointer.state;
            raw.x = event->u.keyButtonPointer.rootX;
            raw.y = event->u.keyButtonPointer.rootY;
            self->_queue.push(raw);
        }
        XRecordFreeData(data);
        const long long took =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - begin).count();
        long long seen = longest_callback_ns.load(std::memory_order_relaxed);
        while (took > seen && !longest_callback_ns.compare_exchange_weak(seen, took)) {
        }
    }

    Dispatch _dispatch;
    DisplayPtr _control;
    DisplayPtr _data;
    XRecordContext _context = 0;
    int _wake[2] = {-1, -1};
    EventQueue<RawEvent> _queue;
    std::mutex _lock;
    std::condition_variable _started;
    std::optional<bool> _enabled;
    std::thread _reader;
    std::thread _event_thread;
};

}  // namespace

std::chrono::nanoseconds longest_record_callback() {
    return std::chrono::nanoseconds(longest_callback_ns.load());
}

bool record_available() {
    auto display = open_display();
    if (!display) return false;
    int major = 0, minor = 0;
    return XRecordQueryVersion(display.get(), &major, &minor);
}

std::unique_ptr<InputHook> X11InputSource::start_mouse_hook(ButtonHandler on_button, WheelHandler on_wheel) {
    return RecordHook::start(ButtonPress, ButtonRelease, [on_button, on_wheel](const RawEvent& e) {
        const bool pressed = e.type == ButtonPress;
        // Buttons 4 to 7 are the wheel's steps: up, down, left, right; each
        // step comes as a press and a release.
        if (e.detail >= 4 && e.detail <= 7) {
            if (!pressed) return;
            MouseWheelEvent wheel{e.x, e.y, 0, 0};
            if (e.detail == 4) wheel.dy = 1;
            if (e.detail == 5) wheel.dy = -1;
            if (e.detail == 6) wheel.dx = -1;
            if (e.detail == 7) wheel.dx = 1;
            on_wheel(wheel);
            return;
        }
        MouseButton button = MouseButton::other;
        if (e.detail == 1) button = MouseButton::left;
        if (e.detail == 2) button = MouseButton::middle;
        if (e.detail == 3) button = MouseButton::right;
        on_button(MouseButtonEvent{e.x, e.y, button, pressed});
    });
}

namespace {

// Keeps the stop chord (Ctrl+Shift+F10) from the focused application while
// the keyboard is recorded: Shift+F10 opens context menus in GTK and on
// Windows, and a stop must leave the user's application as it was. A
// passive grab on the root window takes the chord, whatever the lock keys;
// XRecord still reports it, so the listener stops. Other keys and chords
// are never taken.
class StopChordGrab {
public:
    StopChordGrab() : _display(open_display()) {
        if (!_display) return;
        _keycode = XKeysymToKeycode(_display.get(), XK_F10);
        if (_keycode == 0) return;
        ErrorTrap trap;
        for (const unsigned locks : LOCK_VARIANTS)
            XGrabKey(_display.get(), _keycode, ControlMask | ShiftMask | locks, DefaultRootWindow(_display.get()),
                     False, GrabModeAsync, GrabModeAsync);
        // Another client that holds the chord keeps it: the stop still works
        // through XRecord, only the chord is not kept from the others.
        if (trap.failed_after_sync(_display.get()))
            diagnostic_line(
                "[KEY] Ctrl+Shift+F10 já é de outro programa: o atalho para a gravação, mas chega também a ele");
    }
    ~StopChordGrab() {
        if (!_display || _keycode == 0) return;
        ErrorTrap trap;
        for (const unsigned locks : LOCK_VARIANTS)
            XUngrabKey(_display.get(), _keycode, ControlMask | ShiftMask | locks, DefaultRootWindow(_display.get()));
        XSync(_display.get(), True);
    }
    StopChordGrab(const StopChordGrab&) = delete;
    StopChordGrab& operator=(const StopChordGrab&) = delete;

private:
    // Caps Lock and Num Lock (Mod2 on every common layout) in any state.
    static constexpr unsigned LOCK_VARIANTS[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
    DisplayPtr _display;
    KeyCode _keycode = 0;
};

class KeyboardHook : public InputHook {
public:
    explicit KeyboardHook(std::unique_ptr<InputHook> record) : _record(std::move(record)) {}

private:
    StopChordGrab _grab;                 // released after the recording stops
    std::unique_ptr<InputHook> _record;  // stopped first
};

}  // namespace

std::unique_ptr<InputHook> X11InputSource::start_keyboard_hook(KeyHandler on_key) {
    // Made before recording begins, so that the keymap is there for the
    // first key; from then on only the event thread uses it.
    auto translator = std::make_shared<KeyTranslator>();
    auto record = RecordHook::start(KeyPress, KeyRelease, [translator, on_key](const RawEvent& e) {
        on_key(translator->translate(e.detail, e.state, e.type == KeyPress));
    });
    if (!record) return nullptr;
    return std::make_unique<KeyboardHook>(std::move(record));
}

}  // namespace ombrix::x11
