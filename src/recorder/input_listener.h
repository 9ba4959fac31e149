#pragma once

// Turns global mouse and keyboard input into recorded actions while a
// recording runs: clicks with a screenshot and, a moment later, the element
// under the pointer; typed text gathered into bursts; key chords and special
// keys; scroll steps; opened windows and foreground switches, noticed at the
// next click; and the clipboard's text after copy, cut and paste chords.
//
// Threads: the mouse and keyboard hooks' event threads run the handlers, the
// flush timer runs on its own thread, two workers inspect elements, and the
// controlling thread calls start, pause, resume and stop. on_action is
// called on all of them, at times at once. stop must not be called from
// on_action or on_stop_chord: it waits for the hooks' threads.

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "models/actions.h"
#include "platform/capture_backend.h"
#include "recorder/element_probe.h"
#include "recorder/flush_timer.h"
#include "recorder/screenshot_capture.h"
#include "recorder/typing_bursts.h"
#include "recorder/worker_pool.h"

namespace ombrix {

// How long the check of the field typing goes to may take at least: a burst
// is decided when it ends, so a check has the whole burst, and never less
// than this. A check that has not answered by then, or that fails, counts
// as a password field (the burst becomes a secret, marked unverified).
inline constexpr std::chrono::milliseconds FIELD_CHECK_LIMIT{300};

// Said as soon as a recording starts where the fields typed into cannot be
// checked at all: every burst will then be a secret.
inline constexpr std::string_view FIELD_CHECK_MISSING =
    "A verificação de campos não está disponível: todo texto digitado será tratado como senha";

// The name a key has in recorded actions; empty for NamedKey::none.
std::string_view key_name(NamedKey key);
// Enter, Tab, Esc, Backspace, Delete, the arrows, Home, End, Page Up/Down
// and F1 to F12: the keys that are an action on their own.
bool is_special_key(NamedKey key);

struct ListenerOptions {
    bool capture_clipboard = false;  // record the clipboard's text at copy, cut and paste
    // Tests that must not depend on the machine's speed lengthen it.
    std::chrono::milliseconds field_check_limit = FIELD_CHECK_LIMIT;
    // Called (on an inspection thread, also after the stop) when an action
    // already handed on gets its element or its window's locator.
    std::function<void(const ActionPtr&)> on_update;
    // The locators' checks end this long after the click.
    std::chrono::milliseconds locator_check_limit = LocatorLimits{}.time;
    // Called once (on a worker) soon after the start when the fields typed
    // into cannot be checked at all, with FIELD_CHECK_MISSING.
    std::function<void(std::string_view)> on_notice{};
};

class InputListener {
public:
    using ActionCallback = std::function<void(const ActionPtr&)>;
    using HwndGetter = std::function<std::vector<WindowHandle>()>;

    // Installs no hook.
    InputListener(CaptureBackend& backend, ScreenshotCapture& screenshot, ActionCallback on_action,
                  HwndGetter recorder_hwnd_getter, std::function<void()> on_stop_chord = {},
                  ListenerOptions options = {});
    ~InputListener();
    InputListener(const InputListener&) = delete;
    InputListener& operator=(const InputListener&) = delete;

    // Throws BackendError when a hook cannot be installed.
    void start();
    void stop();
    void pause();
    void resume();

    // Waits until the inspections already queued have ended; false when
    // `limit` passed first.
    bool wait_for_inspections(std::chrono::milliseconds limit);
    // The same for the checks of typing fields.
    bool wait_for_field_checks(std::chrono::milliseconds limit);

    // The recorder's own user interface saw a mouse press at this screen
    // point (any thread). A press there is the recorder's even when the
    // window under the pointer has moved away by the time the press is
    // handled (the overlay dragged by its title): the window can only move
    // after the interface has seen the press.
    void note_own_press(int x, int y);

    bool running() const { return _running; }
    // Whether the pause that ends a burst is still counting.
    bool text_flush_pending() { return _flush_timer->pending(); }
    bool paused() const { return _paused; }
    // Checks of the typing field that failed or ran out of time so far.
    int field_check_failures() const { return _bursts.failures(); }

    // The hook handlers.
    void _on_click(int x, int y, MouseButton button, bool pressed);
    void _on_scroll(int x, int y, int dx, int dy);
    void _on_key_press(const KeyEvent& key);
    void _on_key_release(const KeyEvent& key);

    void _flush_text_buffer();
    void _check_new_windows();
    void _check_window_focus();
    void _capture_clipboard(char operation);
    // Keyboard events: whether the foreground window is the recorder's.
    bool _is_recorder_window();
    // Mouse events: whether the window under the pointer is the recorder's
    // (one of its windows, or any window of its process). The window found
    // there goes to `window_under` (0: none could be told).
    bool _is_recorder_window_at(int x, int y, WindowHandle* window_under = nullptr);
    // One of the excluded windows, or a window of this process. Throws.
    bool _is_own(WindowHandle window);
    // Takes a press noted by the recorder's interface at this point.
    bool _take_own_press(int x, int y);

private:
    void _backfill_element(const ActionPtr& action, int x, int y, WindowHandle under,
                           std::chrono::steady_clock::time_point clicked);
    void _report_update(const ActionPtr& action);
    // Hands the action on; `window` is its window where the foreground
    // window is not (0: the foreground one).
    void _deliver(const ActionPtr& action, WindowHandle window = 0);
    void _attach_window_locator(const ActionPtr& action, WindowHandle window);
    std::string _screenshot_or_empty(std::optional<ScreenPoint> point = std::nullopt);
    bool _is_stop_chord(const KeyEvent& key);
    // Starts checking the field the keyboard types into now: at once from
    // what the focus watch read when the focus arrived, where that is the
    // foreground window's application; otherwise by a worker.
    std::shared_ptr<FieldCheck> _check_typing_field(const FocusStamp& focus);
    bool _typing_into_password_field();
    // Whether the fields can be checked at all; says so when not.
    void _probe_field_checks();

    CaptureBackend& _backend;
    ScreenshotCapture& _screenshot;
    ActionCallback _on_action;
    HwndGetter _get_recorder_hwnds;
    std::function<void()> _on_stop_chord;
    const bool _capture_clipboard_enabled;
    const std::chrono::milliseconds _field_check_limit;
    const ActionCallback _on_update;
    const std::function<void(std::string_view)> _on_notice;
    ElementInspector _inspector;

    std::atomic<bool> _running{false};
    std::atomic<bool> _paused{false};

    std::mutex _buffer_lock;  // the held modifiers
    std::set<NamedKey> _pressed_modifiers;
    // Ctrl and Shift keys held now, whatever the listener's state: the stop
    // chord works while paused and over the recorder's own windows.
    std::set<NamedKey> _chord_keys_held;

    std::set<WindowHandle> _known_windows;  // mouse event thread only
    std::string _last_foreground_title;     // mouse event thread only

    struct LastClick {
        WindowHandle window{};
        ScreenPoint point;
    };
    struct OwnPress {
        ScreenPoint point;
        std::chrono::steady_clock::time_point when;
    };
    std::mutex _own_press_lock;
    std::vector<OwnPress> _own_presses;  // the last few, for a few seconds

    std::mutex _click_lock;
    std::optional<LastClick> _last_click;  // where a field check falls back to

    std::mutex _window_locator_lock;
    std::map<WindowHandle, std::string> _window_locators;  // empty: none is unique
    std::uint64_t _window_generation = 0;                  // windows came or went this often

    // Flushes run one at a time, so that a burst whose verdict is awaited
    // is delivered before the click or key that ended it.
    std::mutex _flush_lock;
    TypingBursts _bursts;

    // What was typed into password fields (and fields that failed closed)
    // in this recording, in memory only: every later action, element and
    // window locator has its copies taken out before anyone sees it.
    // Wiped when the listener goes.
    std::mutex _secrets_lock;
    std::vector<std::string> _secrets;
    void _keep_secrets(std::vector<std::string>& typed);
    std::string _without_secrets(std::string text);
    std::shared_ptr<const ElementInfo> _element_without_secrets(std::shared_ptr<const ElementInfo> element);

    std::unique_ptr<InputHook> _mouse_listener;
    std::unique_ptr<InputHook> _keyboard_listener;
    // Declared last: destroyed first, so no timer shot or inspection runs
    // against a half-destroyed listener.
    std::unique_ptr<FlushTimer> _flush_timer;
    std::unique_ptr<WorkerPool> _field_check_executor;
    std::unique_ptr<WorkerPool> _inspect_executor;
};

}  // namespace ombrix
