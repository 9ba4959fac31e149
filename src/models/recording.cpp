#include "models/recording.h"

#include <utility>

namespace ombrix {
namespace {

Json rect_object(const WindowRect& r) {
    return Json{{"left", r.left},     {"top", r.top},     {"right", r.right},
                {"bottom", r.bottom}, {"width", r.width}, {"height", r.height}};
}

void add_if_not_empty(Json& object, const char* key, const std::string& value) {
    if (!value.empty()) object[key] = value;
}

Json element_object(const ElementInfo& el) {
    Json out = Json::object();
    out["name"] = el.name;
    out["automation_id"] = el.automation_id;
    out["control_type"] = el.control_type;
    out["class_name"] = el.class_name;
    out["locator"] = el.best_locator();
    out["framework_id"] = el.framework_id;
    out["localized_type"] = el.localized_control_type;
    out["is_enabled"] = el.is_enabled;
    add_if_not_empty(out, "help_text", el.help_text);
    add_if_not_empty(out, "accelerator_key", el.accelerator_key);
    add_if_not_empty(out, "access_key", el.access_key);
    add_if_not_empty(out, "aria_role", el.aria_role);
    add_if_not_empty(out, "value", el.value);
    if (el.is_read_only) out["is_read_only"] = true;
    add_if_not_empty(out, "legacy_description", el.legacy_description);
    if (el.patterns.is_object() && !el.patterns.empty()) out["patterns"] = el.patterns;
    if (!el.parent_chain.empty()) {
        Json parents = Json::array();
        for (const auto& p : el.parent_chain) {
            parents.push_back(Json{{"name", p.name},
                                   {"automation_id", p.automation_id},
                                   {"control_type", p.control_type},
                                   {"class_name", p.class_name},
                                   {"framework_id", p.framework_id}});
        }
        out["parents"] = std::move(parents);
    }
    return out;
}

Json action_object(const RecordedAction& a) {
    Json out = Json::object();
    out["type"] = action_type_value(a.action_type);
    out["timestamp"] = a.timestamp;
    out["window_title"] = a.window_title;
    switch (a.action_type) {
        case ActionType::CLICK:
        case ActionType::DOUBLE_CLICK:
        case ActionType::RIGHT_CLICK:
            out["x"] = a.x;
            out["y"] = a.y;
            out["rel_x"] = a.rel_x;
            out["rel_y"] = a.rel_y;
            if (a.window_rect) out["window_rect"] = rect_object(*a.window_rect);
            if (const auto el = a.element()) out["element"] = element_object(*el);
            break;
        case ActionType::TYPE_TEXT:
            if (a.is_variable)
                out["variable"] = a.variable_name;
            else
                out["text"] = a.text;
            break;
        case ActionType::PRESS_KEYS: out["keys"] = a.keys; break;
        case ActionType::SCROLL: break;
        case ActionType::WAIT: out["wait_seconds"] = a.wait_seconds; break;
        case ActionType::APP_OPENED:
            out["app_title"] = a.window_title;
            out["process_name"] = a.text;
            break;
        case ActionType::WINDOW_FOCUS: out["focused_window"] = a.window_title; break;
        case ActionType::CLIPBOARD:
            out["clipboard_content"] = a.text;
            out["clipboard_operation"] = a.keys.empty() ? std::string("copy") : a.keys.front();
            break;
    }
    return out;
}

}  // namespace

Recording::Recording(const Recording& other)
    : variables(other.variables),
      started_at(other.started_at),
      stopped_at(other.stopped_at),
      name(other.name),
      description(other.description),
      _actions(other.actions()) {}

Recording::Recording(Recording&& other) noexcept
    : variables(std::move(other.variables)),
      started_at(other.started_at),
      stopped_at(other.stopped_at),
      name(std::move(other.name)),
      description(std::move(other.description)) {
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
    std::lock_guard guard(_lock);
    _actions.push_back(std::move(action));
}

void Recording::remove_action(std::ptrdiff_t index) {
    std::lock_guard guard(_lock);
    if (index < 0 || static_cast<std::size_t>(index) >= _actions.size()) return;
    _actions.erase(_actions.begin() + index);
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
    const auto snapshot = actions();
    Json doc = Json::object();
    doc["name"] = name;
    Json list = Json::array();
    for (const auto& action : snapshot) list.push_back(action_object(*action));
    doc["actions"] = std::move(list);
    Json vars = Json::array();
    for (const auto& v : variables) vars.push_back(Json{{"name", v.name}, {"label", v.label}, {"type", v.var_type}});
    doc["variables"] = std::move(vars);
    return doc;
}

std::string Recording::to_json() const {
    // Text from other applications may hold bytes that are not UTF-8;
    // writing must not fail, so those become U+FFFD.
    return to_dict().dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace ombrix
