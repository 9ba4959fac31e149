#include "models/recording.h"

#include "models/json_writers.h"

#include <algorithm>
#include <utility>

namespace ombrix {
namespace {

// The document is described once, against a writer that either builds a
// Json value (to_dict) or streams the text directly (to_json).

// Puts the members a document had that the program does not know back in
// their places while the document is written: each right after the known
// member it followed, those whose known member is no longer written at the
// end of their object. Objects opened without kept members cost a check.
template <class W>
class Placing {
public:
    explicit Placing(W& out) : _out(out) {}

    void begin_object(const KeptMembers* kept = nullptr) {
        _out.begin_object();
        _frames.push_back({kept && !kept->empty() ? kept : nullptr, {}, {}});
        if (_frames.back().kept) _frames.back().written.assign(kept->size(), false);
    }
    void end_object() {
        Frame& frame = _frames.back();
        if (frame.kept) {
            _place(frame, frame.last_key);
            for (std::size_t i = 0; i < frame.kept->size(); ++i)
                if (!frame.written[i]) _write(frame, i);
        }
        _frames.pop_back();
        _out.end_object();
    }
    void begin_array() {
        _out.begin_array();
        _frames.push_back({});
    }
    void end_array() {
        _frames.pop_back();
        _out.end_array();
    }
    void key(std::string_view name) {
        Frame& frame = _frames.back();
        if (frame.kept) {
            _place(frame, frame.last_key);
            frame.last_key = name;
        }
        _out.key(name);
    }
    template <class T>
    void value(T&& v) {
        _out.value(std::forward<T>(v));
    }

private:
    struct Frame {
        const KeptMembers* kept = nullptr;
        std::vector<bool> written;
        std::string_view last_key;
    };

    void _place(Frame& frame, std::string_view after) {
        for (std::size_t i = 0; i < frame.kept->size(); ++i)
            if (!frame.written[i] && (*frame.kept)[i].after == after) _write(frame, i);
    }
    void _write(Frame& frame, std::size_t i) {
        frame.written[i] = true;
        _out.key((*frame.kept)[i].key);
        _out.value((*frame.kept)[i].value);
    }

    W& _out;
    std::vector<Frame> _frames;
};

template <class W>
void text_member(W& w, const char* key, std::string_view value) {
    w.key(key);
    w.value(value);
}

template <class W>
void text_member_if_not_empty(W& w, const char* key, const std::string& value) {
    if (!value.empty()) text_member(w, key, value);
}

template <class W>
void write_rect(W& w, const WindowRect& r) {
    w.begin_object();
    const std::pair<const char*, int> members[] = {{"left", r.left},     {"top", r.top},     {"right", r.right},
                                                   {"bottom", r.bottom}, {"width", r.width}, {"height", r.height}};
    for (const auto& [key, value] : members) {
        w.key(key);
        w.value(value);
    }
    w.end_object();
}

// What a written document holds beyond the members the program writes.
struct Form {
    bool kept = true;               // members read and not known
    bool saved = false;             // the description and screenshot paths
    bool notes_and_choices = true;  // field notes, the screenshot choices
};
constexpr Form PLAIN{};
constexpr Form SAVED{true, true, true};
constexpr Form MODEL{false, false, false};

template <class W>
void write_element(W& w, const ElementInfo& el, Form form) {
    w.begin_object(form.kept ? &el.kept_members : nullptr);
    text_member(w, "name", el.name);
    text_member(w, "automation_id", el.automation_id);
    text_member(w, "control_type", el.control_type);
    text_member(w, "class_name", el.class_name);
    text_member(w, "locator", el.best_locator());
    text_member(w, "framework_id", el.framework_id);
    text_member(w, "localized_type", el.localized_control_type);
    w.key("is_enabled");
    w.value(el.is_enabled);
    text_member_if_not_empty(w, "help_text", el.help_text);
    text_member_if_not_empty(w, "accelerator_key", el.accelerator_key);
    text_member_if_not_empty(w, "access_key", el.access_key);
    text_member_if_not_empty(w, "aria_role", el.aria_role);
    text_member_if_not_empty(w, "value", el.value);
    if (el.is_read_only) {
        w.key("is_read_only");
        w.value(true);
    }
    text_member_if_not_empty(w, "legacy_description", el.legacy_description);
    if (el.patterns.is_object() && !el.patterns.empty()) {
        w.key("patterns");
        w.value(el.patterns);
    }
    if (!el.parent_chain.empty()) {
        w.key("parents");
        w.begin_array();
        for (const auto& p : el.parent_chain) {
            w.begin_object();
            text_member(w, "name", p.name);
            text_member(w, "automation_id", p.automation_id);
            text_member(w, "control_type", p.control_type);
            text_member(w, "class_name", p.class_name);
            text_member(w, "framework_id", p.framework_id);
            w.end_object();
        }
        w.end_array();
    }
    if (!el.locators.empty()) {
        w.key("locators");
        w.begin_array();
        for (const auto& candidate : el.locators) {
            w.begin_object();
            text_member(w, "locator", candidate.locator);
            w.key("matches");
            if (candidate.matches)
                w.value(*candidate.matches);
            else
                w.value(Json());
            w.end_object();
        }
        w.end_array();
    }
    text_member_if_not_empty(w, "locators_note", el.locators_note);
    w.end_object();
}

template <class W>
void write_action(W& w, const RecordedAction& a, Form form) {
    w.begin_object(form.kept ? &a.kept_members : nullptr);
    text_member(w, "type", action_type_value(a.action_type));
    w.key("timestamp");
    w.value(a.timestamp);
    text_member(w, "window_title", a.window_title);
    text_member_if_not_empty(w, "window_locator", a.window_locator());
    switch (a.action_type) {
        case ActionType::CLICK:
        case ActionType::DOUBLE_CLICK:
        case ActionType::RIGHT_CLICK: {
            const std::pair<const char*, int> members[] = {
                {"x", a.x}, {"y", a.y}, {"rel_x", a.rel_x}, {"rel_y", a.rel_y}};
            for (const auto& [key, value] : members) {
                w.key(key);
                w.value(value);
            }
            if (a.window_rect) {
                w.key("window_rect");
                write_rect(w, *a.window_rect);
            }
            if (const auto el = a.element()) {
                w.key("element");
                write_element(w, *el, form);
            }
            break;
        }
        case ActionType::TYPE_TEXT:
            if (a.is_variable)
                text_member(w, "variable", a.variable_name);
            else
                text_member(w, "text", a.text);
            if (form.notes_and_choices) text_member_if_not_empty(w, "field_note", a.field_note);
            break;
        case ActionType::PRESS_KEYS:
            w.key("keys");
            w.begin_array();
            for (const auto& key : a.keys) w.value(std::string_view(key));
            w.end_array();
            break;
        case ActionType::SCROLL: break;
        case ActionType::WAIT:
            w.key("wait_seconds");
            w.value(a.wait_seconds);
            break;
        case ActionType::APP_OPENED:
            text_member(w, "app_title", a.window_title);
            text_member(w, "process_name", a.text);
            break;
        case ActionType::WINDOW_FOCUS: text_member(w, "focused_window", a.window_title); break;
        case ActionType::CLIPBOARD:
            text_member(w, "clipboard_content", a.text);
            text_member(w, "clipboard_operation", a.keys.empty() ? std::string_view("copy") : a.keys.front());
            break;
    }
    if (form.notes_and_choices && !a.send_screenshot) {
        w.key("send_screenshot");
        w.value(false);
    }
    if (form.notes_and_choices && !a.cover.empty()) {
        w.key("cover");
        w.begin_array();
        for (const PixelRect& r : a.cover) {
            w.begin_array();
            for (const int value : {r.x, r.y, r.width, r.height}) w.value(value);
            w.end_array();
        }
        w.end_array();
    }
    if (form.saved && !a.screenshot_path.empty()) text_member(w, "screenshot_path", a.screenshot_path);
    w.end_object();
}

template <class W>
void write_document(W& w, const Recording& recording, Form form) {
    const std::string& name = recording.name;
    const std::vector<ActionPtr> actions = recording.actions();
    const std::vector<VariableBinding>& variables = recording.variables;
    w.begin_object(form.kept ? &recording.kept_members : nullptr);
    text_member(w, "name", name);
    // The document keeps the description the user typed; the model's copy
    // goes without it.
    if (form.saved) text_member_if_not_empty(w, "description", recording.description);
    w.key("actions");
    w.begin_array();
    for (const auto& action : actions) write_action(w, *action, form);
    w.end_array();
    w.key("variables");
    w.begin_array();
    for (const auto& v : variables) {
        w.begin_object(form.kept ? &v.kept_members : nullptr);
        text_member(w, "name", v.name);
        text_member(w, "label", v.label);
        text_member(w, "type", v.var_type);
        w.end_object();
    }
    w.end_array();
    w.end_object();
}

}  // namespace

Recording::Recording(const Recording& other)
    : variables(other.variables),
      started_at(other.started_at),
      stopped_at(other.stopped_at),
      name(other.name),
      description(other.description),
      kept_members(other.kept_members),
      _actions(other.actions()) {}

Recording::Recording(Recording&& other) noexcept
    : variables(std::move(other.variables)),
      started_at(other.started_at),
      stopped_at(other.stopped_at),
      name(std::move(other.name)),
      description(std::move(other.description)),
      kept_members(std::move(other.kept_members)) {
    std::lock_guard guard(other._lock);
    _actions = std::move(other._actions);
}

Recording& Recording::operator=(const Recording& other) {
    if (this != &other) *this = Recording(other);
    return *this;
}

Recording& Recording::operator=(Recording&& other) noexcept {
    if (this == &other) return *this;
    variables = std::move(other.variables);
    started_at = other.started_at;
    stopped_at = other.stopped_at;
    name = std::move(other.name);
    description = std::move(other.description);
    kept_members = std::move(other.kept_members);
    std::vector<ActionPtr> taken;
    {
        std::lock_guard guard(other._lock);
        taken = std::move(other._actions);
    }
    std::lock_guard guard(_lock);
    _actions = std::move(taken);
    return *this;
}

double Recording::duration() const {
    if (stopped_at == 0.0) return started_at == 0.0 ? 0.0 : now_seconds() - started_at;
    return stopped_at - started_at;
}

void Recording::add_action(ActionPtr action) {
    if (!action) return;  // every reader of the list may dereference its entries
    std::lock_guard guard(_lock);
    _actions.push_back(std::move(action));
}

void Recording::remove_action(std::ptrdiff_t index) {
    std::lock_guard guard(_lock);
    if (index < 0 || static_cast<std::size_t>(index) >= _actions.size()) return;
    _actions.erase(_actions.begin() + index);
}

void Recording::insert_action(std::ptrdiff_t index, ActionPtr action) {
    if (!action) return;
    std::lock_guard guard(_lock);
    const auto at = std::clamp<std::ptrdiff_t>(index, 0, static_cast<std::ptrdiff_t>(_actions.size()));
    _actions.insert(_actions.begin() + at, std::move(action));
}

std::size_t Recording::action_count() const {
    std::lock_guard guard(_lock);
    return _actions.size();
}

ActionPtr Recording::action_at(std::size_t index) const {
    std::lock_guard guard(_lock);
    return index < _actions.size() ? _actions[index] : nullptr;
}

std::vector<ActionPtr> Recording::actions() const {
    std::lock_guard guard(_lock);
    return _actions;
}

Json Recording::to_dict() const {
    JsonBuilder builder;
    Placing placing(builder);
    write_document(placing, *this, PLAIN);
    return builder.take();
}

std::string Recording::to_json(bool with_screenshot_paths) const {
    // A click with its element takes about a kilobyte, other actions far
    // less: growing the text a few times is cheaper than a wrong guess.
    JsonTextWriter writer(256 * action_count() + 256);
    Placing placing(writer);
    write_document(placing, *this, with_screenshot_paths ? SAVED : PLAIN);
    return writer.take();
}

std::string Recording::model_json() const {
    JsonTextWriter writer(256 * action_count() + 256);
    Placing placing(writer);
    write_document(placing, *this, MODEL);
    return writer.take();
}

}  // namespace ombrix
