#include "recorder/input_listener.h"

#include "models/secret_copies.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <utility>

#include "recorder/window_info.h"
#include "utils/diagnostics.h"
#include "utils/utf8.h"

namespace ombrix {
namespace {

struct KeyInfo {
    NamedKey key;
    std::string_view name;
    bool special;
};

// The keys with names in recorded actions; the special ones are an action
// on their own.
constexpr std::array<KeyInfo, 38> KEY_NAME_MAP{{
    {NamedKey::ctrl_l, "ctrl", false},
    {NamedKey::ctrl_r, "ctrl", false},
    {NamedKey::alt_l, "alt", false},
    {NamedKey::alt_r, "alt", false},
    {NamedKey::shift_l, "shift", false},
    {NamedKey::shift_r, "shift", false},
    {NamedKey::cmd_l, "cmd", false},
    {NamedKey::cmd_r, "cmd", false},
    {NamedKey::enter, "enter", true},
    {NamedKey::space, "space", false},
    {NamedKey::tab, "tab", true},
    {NamedKey::esc, "esc", true},
    {NamedKey::backspace, "backspace", true},
    {NamedKey::del, "delete", true},
    {NamedKey::up, "up", true},
    {NamedKey::down, "down", true},
    {NamedKey::left, "left", true},
    {NamedKey::right, "right", true},
    {NamedKey::home, "home", true},
    {NamedKey::end, "end", true},
    {NamedKey::page_up, "pageup", true},
    {NamedKey::page_down, "pagedown", true},
    {NamedKey::f1, "f1", true},
    {NamedKey::f2, "f2", true},
    {NamedKey::f3, "f3", true},
    {NamedKey::f4, "f4", true},
    {NamedKey::f5, "f5", true},
    {NamedKey::f6, "f6", true},
    {NamedKey::f7, "f7", true},
    {NamedKey::f8, "f8", true},
    {NamedKey::f9, "f9", true},
    {NamedKey::f10, "f10", true},
    {NamedKey::f11, "f11", true},
    {NamedKey::f12, "f12", true},
    {NamedKey::caps_lock, "capslock", false},
    {NamedKey::num_lock, "numlock", false},
    {NamedKey::print_screen, "printscreen", false},
    {NamedKey::insert, "insert", false},
}};

const KeyInfo* find_key(NamedKey key) {
    for (const auto& info : KEY_NAME_MAP)
        if (info.key == key) return &info;
    return nullptr;
}

// Held modifiers are named in this order: Alt, the logo key, Ctrl, Shift,
// left before right.
constexpr std::array<NamedKey, 8> CHORD_ORDER{NamedKey::alt_l,  NamedKey::alt_r,  NamedKey::cmd_l,   NamedKey::cmd_r,
                                              NamedKey::ctrl_l, NamedKey::ctrl_r, NamedKey::shift_l, NamedKey::shift_r};

constexpr auto TEXT_FLUSH_DELAY = std::chrono::seconds(1);
// How long a press the recorder's interface saw is remembered.
constexpr auto OWN_PRESS_MEMORY = std::chrono::seconds(3);
constexpr auto CLIPBOARD_LIMIT = std::chrono::milliseconds(2000);

ActionPtr make_action(ActionType type) {
    return std::make_shared<RecordedAction>(type);
}

}  // namespace

std::string_view key_name(NamedKey key) {
    const KeyInfo* info = find_key(key);
    return info ? info->name : std::string_view();
}

bool is_special_key(NamedKey key) {
    const KeyInfo* info = find_key(key);
    return info && info->special;
}

InputListener::InputListener(CaptureBackend& backend, ScreenshotCapture& screenshot, ActionCallback on_action,
                             HwndGetter recorder_hwnd_getter, std::function<void()> on_stop_chord,
                             ListenerOptions options)
    : _backend(backend),
      _screenshot(screenshot),
      _on_action(std::move(on_action)),
      _get_recorder_hwnds(std::move(recorder_hwnd_getter)),
      _on_stop_chord(std::move(on_stop_chord)),
      _capture_clipboard_enabled(options.capture_clipboard),
      _field_check_limit(options.field_check_limit),
      _on_update(std::move(options.on_update)),
      _on_notice(std::move(options.on_notice)),
      _inspector(*backend.accessibility),
      _bursts(TypingBursts::Seams{[this](const FocusStamp& focus) { return _check_typing_field(focus); },
                                  [this] { _flush_timer->start(TEXT_FLUSH_DELAY); }, backend.focus.get(),
                                  options.field_check_limit,
                                  [this] { return get_foreground_window_title(*_backend.windows); }}),
      _flush_timer(std::make_unique<FlushTimer>([this] { _flush_text_buffer(); })),
      _field_check_executor(std::make_unique<WorkerPool>(1)),
      _inspect_executor(std::make_unique<WorkerPool>(2)) {
    LocatorLimits limits;
    limits.time = options.locator_check_limit;
    _inspector.set_locators(true, limits);
}

InputListener::~InputListener() {
    if (_running) stop();
    std::lock_guard guard(_secrets_lock);
    for (auto& secret : _secrets) wipe(secret);
}

void InputListener::_keep_secrets(std::vector<std::string>& typed) {
    std::lock_guard guard(_secrets_lock);
    for (auto& text : typed) {
        if (!text.empty() && std::find(_secrets.begin(), _secrets.end(), text) == _secrets.end())
            _secrets.push_back(text);
        wipe(text);
    }
}

std::string InputListener::_without_secrets(std::string text) {
    std::lock_guard guard(_secrets_lock);
    for (const auto& secret : _secrets) text = without_secret(std::string_view(text), secret);
    return text;
}

std::shared_ptr<const ElementInfo> InputListener::_element_without_secrets(std::shared_ptr<const ElementInfo> element) {
    std::lock_guard guard(_secrets_lock);
    for (const auto& secret : _secrets)
        if (auto scrubbed = element_without_secret(*element, secret)) element = std::move(scrubbed);
    return element;
}

void InputListener::start() {
    _running = true;
    _paused = false;
    {
        std::lock_guard guard(_buffer_lock);
        _pressed_modifiers.clear();
    }
    _bursts.reset();
    {
        std::lock_guard guard(_click_lock);
        _last_click.reset();
    }
    _known_windows.clear();
    for (const auto& [handle, title] : get_visible_windows(*_backend.windows)) _known_windows.insert(handle);
    _last_foreground_title = get_foreground_window_title(*_backend.windows);

    _mouse_listener = _backend.input->start_mouse_hook(
        [this](const MouseButtonEvent& e) { _on_click(e.x, e.y, e.button, e.pressed); },
        [this](const MouseWheelEvent& e) { _on_scroll(e.x, e.y, e.dx, e.dy); });
    _keyboard_listener = _backend.input->start_keyboard_hook([this](const KeyEvent& e) {
        if (e.pressed)
            _on_key_press(e);
        else
            _on_key_release(e);
    });
    if (!_mouse_listener || !_keyboard_listener) {
        _running = false;
        _mouse_listener.reset();
        _keyboard_listener.reset();
        throw BackendError("não foi possível instalar a captura global de mouse e teclado");
    }
    if (_backend.focus) _backend.focus->follow(true);
    _probe_field_checks();
}

void InputListener::stop() {
    _running = false;
    _flush_text_buffer();  // delivered on the calling thread
    if (_backend.focus) _backend.focus->follow(false);
    _flush_timer->cancel();
    _mouse_listener.reset();
    _keyboard_listener.reset();
    // Inspections already queued still run, and their elements are kept:
    // the clicks came before the stop.
    _field_check_executor->shutdown();
    _inspect_executor->shutdown();
}

void InputListener::pause() {
    _paused = true;
    _flush_text_buffer();
    std::lock_guard guard(_buffer_lock);
    _pressed_modifiers.clear();
}

void InputListener::resume() {
    _paused = false;
    std::lock_guard guard(_buffer_lock);
    _pressed_modifiers.clear();
}

bool InputListener::wait_for_inspections(std::chrono::milliseconds limit) {
    return _inspect_executor->wait_idle(limit);
}

bool InputListener::wait_for_field_checks(std::chrono::milliseconds limit) {
    return _field_check_executor->wait_idle(limit);
}

bool InputListener::_is_recorder_window() {
    try {
        return _is_own(get_foreground_hwnd(*_backend.windows));
    } catch (...) {
        return true;  // when in doubt, the event is not recorded
    }
}

bool InputListener::_is_own(WindowHandle window) {
    for (WindowHandle own : _get_recorder_hwnds())
        if (own == window) return true;
    const auto owner = _backend.windows->window_process_id(window);
    return owner && *owner == _backend.windows->current_process_id();
}

void InputListener::note_own_press(int x, int y) {
    std::lock_guard guard(_own_press_lock);
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(_own_presses, [&](const OwnPress& p) { return now - p.when > OWN_PRESS_MEMORY; });
    // A press passed on from a widget to its parent is seen twice.
    for (auto& known : _own_presses) {
        if (known.point.x == x && known.point.y == y) {
            known.when = now;
            return;
        }
    }
    if (_own_presses.size() >= 16) _own_presses.erase(_own_presses.begin());
    _own_presses.push_back({ScreenPoint{x, y}, now});
}

bool InputListener::_take_own_press(int x, int y) {
    std::lock_guard guard(_own_press_lock);
    const auto now = std::chrono::steady_clock::now();
    for (auto it = _own_presses.begin(); it != _own_presses.end(); ++it) {
        // The interface's coordinates may be rounded from logical pixels.
        if (now - it->when <= OWN_PRESS_MEMORY && std::abs(it->point.x - x) <= 2 && std::abs(it->point.y - y) <= 2) {
            _own_presses.erase(it);
            return true;
        }
    }
    return false;
}

bool InputListener::_is_recorder_window_at(int x, int y, WindowHandle* window_under) {
    try {
        // The overlay never becomes the foreground window (it takes no focus
        // from the application being recorded), so for the mouse the window
        // under the pointer decides; where that cannot be told, the
        // foreground one.
        const WindowHandle under = _backend.windows->window_at(x, y);
        if (window_under) *window_under = under;
        return under == 0 ? _is_recorder_window() : _is_own(under);
    } catch (...) {
        return true;  // when in doubt, the event is not recorded
    }
}

void InputListener::_deliver(const ActionPtr& action, WindowHandle window) {
    // A title or a clipboard text that repeats what went into a password
    // field is delivered without it.
    action->window_title = _without_secrets(std::move(action->window_title));
    if (!action->is_secret) action->text = _without_secrets(std::move(action->text));
    if (_on_action) _on_action(action);
    // The window's locator is found off the event threads, once per window.
    if (!action->window_title.empty())
        _inspect_executor->submit([this, action, window] { _attach_window_locator(action, window); });
}

void InputListener::_attach_window_locator(const ActionPtr& action, WindowHandle window) {
    try {
        if (window == 0) window = get_foreground_hwnd(*_backend.windows);
        if (window == 0) return;
        std::optional<std::string> locator;
        std::uint64_t generation = 0;
        {
            std::lock_guard guard(_window_locator_lock);
            generation = _window_generation;
            if (const auto known = _window_locators.find(window); known != _window_locators.end())
                locator = known->second;
        }
        if (!locator) {
            locator = window_locator(window_facts(*_backend.windows), window);
            std::lock_guard guard(_window_locator_lock);
            // Kept only when no window came or went while it was found.
            if (generation == _window_generation) _window_locators.emplace(window, *locator);
        }
        // Unlike a late element, a late window locator is kept: it describes
        // the window as it was, and the end of a run waits for it.
        if (!locator->empty() && action->set_window_locator(_without_secrets(std::move(*locator))))
            _report_update(action);
    } catch (...) {
    }
}

std::string InputListener::_screenshot_or_empty(std::optional<ScreenPoint> point) {
    try {
        // The recorder's own windows on the screen (the overlay, always on
        // top) are painted out of every picture. Where they cannot be told,
        // no picture is taken.
        std::vector<ScreenRect> own;
        for (const WindowHandle window : _get_recorder_hwnds()) {
            if (!_backend.windows->is_on_screen(window) || _backend.windows->hidden_from_capture(window)) continue;
            const auto rect = _backend.windows->window_rect(window);
            if (!rect) return {};
            own.push_back(*rect);
        }
        return _screenshot.capture(point, own);
    } catch (...) {
        return {};
    }
}

void InputListener::_on_click(int x, int y, MouseButton button, bool pressed) {
    if (!pressed || !_running || _paused) return;
    const auto clicked = std::chrono::steady_clock::now();
    // The window under the pointer first: when it is no longer the
    // recorder's because the overlay has been dragged away, the interface
    // has seen the press already (the window only moves after that).
    WindowHandle under = 0;
    const bool own_window = _is_recorder_window_at(x, y, &under);
    if (_take_own_press(x, y) || own_window) return;
    _flush_text_buffer();
    _check_new_windows();
    _check_window_focus();

    try {
        const WindowHandle window = get_foreground_hwnd(*_backend.windows);
        std::lock_guard guard(_click_lock);
        _last_click = LastClick{window, ScreenPoint{x, y}};
    } catch (...) {
    }

    const auto rect = get_foreground_window_rect(*_backend.windows);
    int rel_x = 0, rel_y = 0;
    if (rect) std::tie(rel_x, rel_y) = get_relative_coordinates(x, y, *rect);
    std::string screenshot = _screenshot_or_empty(ScreenPoint{x, y});

    auto action = make_action(button == MouseButton::right ? ActionType::RIGHT_CLICK : ActionType::CLICK);
    action->x = x;
    action->y = y;
    action->rel_x = rel_x;
    action->rel_y = rel_y;
    action->window_rect = rect;
    action->window_title = get_foreground_window_title(*_backend.windows);
    action->screenshot_path = std::move(screenshot);
    _deliver(action);
    _inspect_executor->submit(
        [this, action, x, y, under, clicked] { _backfill_element(action, x, y, under, clicked); });
}

void InputListener::_backfill_element(const ActionPtr& action, int x, int y, WindowHandle under,
                                      std::chrono::steady_clock::time_point clicked) {
    const auto start = std::chrono::steady_clock::now();
    // The application of the window under the pointer is where the element
    // is looked for first.
    std::uint32_t process_id = 0;
    if (under != 0) {
        try {
            process_id = _backend.windows->window_process_id(under).value_or(0);
        } catch (...) {
        }
    }
    auto element = _inspector.inspect_at(x, y, action->window_title, process_id, clicked);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    // An inspection that waited past the locators' bound behind others
    // says so: its locators were not checked.
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(start - clicked);
    std::string line =
        inspect_line_start(x, y) + " took " + std::to_string(static_cast<long long>(took.count())) + "ms";
    if (!element) line += " without an element";
    if (waited >= _inspector.locator_limits().time)
        line += " (started " + std::to_string(waited.count()) + "ms after the click, past the locators' bound)";
    diagnostic_line(line);
    // An element that comes after the stop still belongs to a click made
    // before it: kept, as the window's locator is.
    if (element &&
        action->set_element(_element_without_secrets(std::make_shared<const ElementInfo>(std::move(*element)))))
        _report_update(action);
}

void InputListener::_report_update(const ActionPtr& action) {
    if (!_on_update) return;
    try {
        _on_update(action);
    } catch (...) {
    }
}

void InputListener::_check_new_windows() {
    try {
        const auto windows = get_visible_windows(*_backend.windows);
        std::set<WindowHandle> now;
        for (const auto& entry : windows) now.insert(entry.first);
        // A window that came or went can make a window locator match one
        // window more or fewer: they are found again.
        if (now != _known_windows) {
            std::lock_guard guard(_window_locator_lock);
            _window_locators.clear();
            ++_window_generation;
        }
        const std::uint32_t own_process = _backend.windows->current_process_id();
        for (const auto& [handle, title] : windows) {
            if (_known_windows.count(handle)) continue;
            const auto owner = _backend.windows->window_process_id(handle);
            if (owner && *owner == own_process) continue;
            auto action = make_action(ActionType::APP_OPENED);
            action->text = get_window_process_name(*_backend.windows, handle);
            action->screenshot_path = _screenshot_or_empty();
            action->window_title = title;
            _deliver(action, handle);
        }
        _known_windows = std::move(now);
    } catch (...) {
    }
}

void InputListener::_check_window_focus() {
    try {
        // A switch to the recorder's own window is no step of the work.
        if (_is_recorder_window()) return;
        std::string title = get_foreground_window_title(*_backend.windows);
        if (title.empty() || title == _last_foreground_title) return;
        const bool had_title = !_last_foreground_title.empty();
        _last_foreground_title = title;
        if (!had_title) return;
        auto action = make_action(ActionType::WINDOW_FOCUS);
        action->window_title = std::move(title);
        _deliver(action);
    } catch (...) {
    }
}

void InputListener::_on_scroll(int x, int y, int /*dx*/, int dy) {
    if (!_running || _paused) return;
    if (_is_recorder_window_at(x, y)) return;
    auto action = make_action(ActionType::SCROLL);
    action->x = x;
    action->y = y;
    action->text = dy > 0 ? "up" : "down";
    action->window_title = get_foreground_window_title(*_backend.windows);
    _deliver(action);
}

bool InputListener::_is_stop_chord(const KeyEvent& key) {
    std::lock_guard guard(_buffer_lock);
    if (key.named == NamedKey::ctrl_l || key.named == NamedKey::ctrl_r || key.named == NamedKey::shift_l ||
        key.named == NamedKey::shift_r) {
        _chord_keys_held.insert(key.named);
        return false;
    }
    if (key.named != NamedKey::f10) return false;
    const bool ctrl = _chord_keys_held.count(NamedKey::ctrl_l) || _chord_keys_held.count(NamedKey::ctrl_r);
    const bool shift = _chord_keys_held.count(NamedKey::shift_l) || _chord_keys_held.count(NamedKey::shift_r);
    return ctrl && shift;
}

namespace {

bool leaves_the_field(NamedKey key) {
    return key == NamedKey::tab || key == NamedKey::enter || key == NamedKey::esc || key == NamedKey::up ||
           key == NamedKey::down || key == NamedKey::left || key == NamedKey::right;
}

}  // namespace

void InputListener::_on_key_press(const KeyEvent& key) {
    if (!_running) return;
    // Ctrl+Shift+F10 (either Ctrl, either Shift, other modifiers allowed)
    // ends the recording, even while paused or over our own windows. The
    // press that completes it is not recorded: it is not part of the work.
    if (_is_stop_chord(key)) {
        if (_on_stop_chord) _on_stop_chord();
        return;
    }
    if (_paused) return;
    if (_is_recorder_window()) return;

    std::vector<std::string> held;
    bool ctrl = false, cmd = false, alt_left = false, alt_right = false;
    {
        std::lock_guard guard(_buffer_lock);
        if (is_modifier_key(key.named)) {
            _pressed_modifiers.insert(key.named);
            return;
        }
        for (NamedKey modifier : CHORD_ORDER)
            if (_pressed_modifiers.count(modifier)) held.emplace_back(key_name(modifier));
        ctrl = _pressed_modifiers.count(NamedKey::ctrl_l) || _pressed_modifiers.count(NamedKey::ctrl_r);
        cmd = _pressed_modifiers.count(NamedKey::cmd_l) || _pressed_modifiers.count(NamedKey::cmd_r);
        alt_left = _pressed_modifiers.count(NamedKey::alt_l);
        alt_right = _pressed_modifiers.count(NamedKey::alt_r);
    }
    // AltGr is the right Alt key (ISO_Level3_Shift, Mode_switch); Windows
    // reports it as Ctrl with Alt, and takes Ctrl+Alt for AltGr too.
    const bool altgr = alt_right || (ctrl && alt_left);
    const bool command_chord = (ctrl || cmd) && !altgr;

    // Only these keys leave a field, and so end a password: everything else
    // typed into one (Shift or AltGr with a key, dead keys, the keypad,
    // corrections) goes into the burst, where it is decided with its field:
    // inside a password it is never named in an action.
    if (!command_chord && !leaves_the_field(key.named)) {
        const double at = now_seconds();
        if (held.empty() && !key.character.empty() && !is_special_key(key.named)) {
            _bursts.add(TypedKey{key.character, {}, at});
            return;
        }
        const bool typing_key =
            !held.empty() && !is_special_key(key.named) && (!key.character.empty() || key.named == NamedKey::none);
        const bool editing_key = is_special_key(key.named) && _bursts.open();
        if (typing_key || editing_key) {
            std::vector<std::string> keys = held;
            keys.push_back(key.named != NamedKey::none ? std::string(key_name(key.named))
                           : !key.character.empty()    ? key.character
                                                       : key.hook_name);
            _bursts.add(TypedKey{typing_key ? key.character : std::string(), std::move(keys), at});
            return;
        }
    }

    if (!held.empty()) {
        _flush_text_buffer();
        std::string main;
        if (key.named != NamedKey::none)
            main = std::string(key_name(key.named));
        else if (!key.character.empty())
            main = key.character;
        else
            main = key.hook_name;
        held.push_back(main);
        auto action = make_action(ActionType::PRESS_KEYS);
        action->keys = held;
        action->window_title = get_foreground_window_title(*_backend.windows);
        action->screenshot_path = _screenshot_or_empty();
        _deliver(action);
        // What is copied from or pasted into a password field is a
        // password.
        if (_capture_clipboard_enabled && command_chord && ctrl && (main == "c" || main == "x" || main == "v") &&
            !_typing_into_password_field())
            _capture_clipboard(main[0]);
        return;
    }
    if (is_special_key(key.named)) {
        _flush_text_buffer();
        auto action = make_action(ActionType::PRESS_KEYS);
        action->keys = {std::string(key_name(key.named))};
        action->window_title = get_foreground_window_title(*_backend.windows);
        action->screenshot_path = _screenshot_or_empty();
        _deliver(action);
    }
    // A key that types nothing by itself (a dead key) waits for the next.
}

std::shared_ptr<FieldCheck> InputListener::_check_typing_field(const FocusStamp& focus) {
    std::uint32_t process_id = 0;
    std::optional<ScreenPoint> fallback;
    try {
        const WindowHandle window = get_foreground_hwnd(*_backend.windows);
        process_id = _backend.windows->window_process_id(window).value_or(0);
        std::lock_guard guard(_click_lock);
        if (_last_click && _last_click->window == window) fallback = _last_click->point;
    } catch (...) {
    }
    // The field read when the focus arrived, when it is in the window typed
    // into: a later move of the focus cannot change what it was.
    if (focus.field && process_id != 0 && focus.process_id == process_id) return FieldCheck::answered(*focus.field);
    auto check = std::make_shared<FieldCheck>(_field_check_limit);
    const std::uint64_t generation = _backend.focus ? focus.generation : 0;
    _field_check_executor->submit([this, check, process_id, fallback, generation] {
        // The focus of the first key is known: its field is the one the
        // watch reads from the focus event, whenever the reading comes.
        if (generation != 0) {
            const auto reading = _backend.focus->reading_of(generation, _field_check_limit);
            if (!reading) {
                check->answer(std::nullopt, "o campo com o foco não foi lido a tempo");
                return;
            }
            if (!reading->field) {
                check->answer(std::nullopt, "o campo com o foco não respondeu");
                return;
            }
            if (process_id != 0 && reading->process_id == process_id) {
                check->answer_from_focus(*reading->field);
                return;
            }
            // Another application than the window's has the focus: the
            // window's own is asked, and cannot be placed when it is not
            // on the bus.
        }
        std::optional<TypingField> field;
        std::string failure;
        try {
            field = _inspector.typing_field(process_id, fallback);
        } catch (const std::exception& e) {
            failure = e.what()[0] ? e.what() : "erro";
        } catch (...) {
            failure = "erro";
        }
        check->answer(std::move(field), std::move(failure));
    });
    return check;
}

bool InputListener::_typing_into_password_field() {
    const FocusStamp focus = _backend.focus ? _backend.focus->current() : FocusStamp{};
    const FieldVerdict verdict = _check_typing_field(focus)->decide().verdict;
    return verdict == FieldVerdict::password || verdict == FieldVerdict::failed;
}

void InputListener::_probe_field_checks() {
    _field_check_executor->submit([this] {
        std::string why;
        try {
            why = _inspector.field_checks_unavailable();
        } catch (...) {
            why = "erro";
        }
        if (why.empty()) return;
        diagnostic_line("[FIELD] " + std::string(FIELD_CHECK_MISSING) + " (" + why + ")");
        if (_on_notice) {
            try {
                _on_notice(FIELD_CHECK_MISSING);
            } catch (...) {
            }
        }
    });
}

void InputListener::_on_key_release(const KeyEvent& key) {
    std::lock_guard guard(_buffer_lock);
    _chord_keys_held.erase(key.named);
    if (is_modifier_key(key.named)) _pressed_modifiers.erase(key.named);
}

void InputListener::_flush_text_buffer() {
    std::lock_guard order(_flush_lock);
    for (auto& piece : _bursts.flush()) {
        auto action = std::make_shared<RecordedAction>(
            piece.kind == BurstOutput::Kind::keys ? ActionType::PRESS_KEYS : ActionType::TYPE_TEXT, piece.started);
        switch (piece.kind) {
            case BurstOutput::Kind::text: action->text = std::move(piece.text); break;
            case BurstOutput::Kind::keys: action->keys = std::move(piece.keys); break;
            case BurstOutput::Kind::secret:
                _keep_secrets(piece.typed);
                action->is_variable = true;
                action->variable_name = std::move(piece.variable);
                action->is_secret = true;
                break;
        }
        action->field_note = std::move(piece.field_note);
        action->screenshot_path = _screenshot_or_empty();
        action->window_title = piece.window_title;
        _deliver(action);
    }
}

void InputListener::_capture_clipboard(char operation) {
    try {
        const ClipboardOperation kind = operation == 'c'   ? ClipboardOperation::copy
                                        : operation == 'x' ? ClipboardOperation::cut
                                                           : ClipboardOperation::paste;
        const auto text = _backend.clipboard->read_text(kind, CLIPBOARD_LIMIT);
        if (!text) return;
        const std::string_view trimmed = utf8_trim(*text);
        if (trimmed.empty()) return;
        auto action = make_action(ActionType::CLIPBOARD);
        action->text = std::string(trimmed);
        action->window_title = get_foreground_window_title(*_backend.windows);
        action->keys = {kind == ClipboardOperation::copy ? "copy" : kind == ClipboardOperation::cut ? "cut" : "paste"};
        _deliver(action);
    } catch (...) {
    }
}

}  // namespace ombrix
