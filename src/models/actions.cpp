#include "models/actions.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <utility>

#include "utils/utf8.h"

namespace ombrix {
namespace {

struct TypeNames {
    ActionType type;
    std::string_view value;
    std::string_view code;
};

constexpr std::array<TypeNames, 10> TYPE_NAMES{{
    {ActionType::CLICK, "click", "[CLK]"},
    {ActionType::DOUBLE_CLICK, "double_click", "[DBL]"},
    {ActionType::RIGHT_CLICK, "right_click", "[RCK]"},
    {ActionType::TYPE_TEXT, "type_text", "[TXT]"},
    {ActionType::PRESS_KEYS, "press_keys", "[KEY]"},
    {ActionType::SCROLL, "scroll", "[SCR]"},
    {ActionType::WAIT, "wait", "[WAI]"},
    {ActionType::APP_OPENED, "app_opened", "[APP]"},
    {ActionType::WINDOW_FOCUS, "window_focus", "[WIN]"},
    {ActionType::CLIPBOARD, "clipboard", "[CLB]"},
}};

const TypeNames* find_type(ActionType type) {
    for (const auto& entry : TYPE_NAMES)
        if (entry.type == type) return &entry;
    return nullptr;
}

std::string remove_all(std::string text, std::string_view what) {
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos)) text.erase(pos, what.size());
    return text;
}

std::string in_quotes(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out += text;
    out += '"';
    return out;
}

// Built by appending: GCC 12 warns falsely (-Wrestrict, its bug 105329) on
// "literal" + std::string temporaries when optimising.
std::string coordinates(int x, int y) {
    std::string out = "(";
    out += std::to_string(x);
    out += ", ";
    out += std::to_string(y);
    out += ')';
    return out;
}

// "Button [btnOk]" or "[btnOk]" alone when there is no type word.
std::string with_type_word(const std::string& word, const std::string& label) {
    return word.empty() ? label : word + " " + label;
}

}  // namespace

std::string_view action_type_value(ActionType type) {
    const auto* entry = find_type(type);
    return entry ? entry->value : std::string_view{};
}

std::optional<ActionType> action_type_from_value(std::string_view value) {
    for (const auto& entry : TYPE_NAMES)
        if (entry.value == value) return entry.type;
    return std::nullopt;
}

std::string_view action_label_code(ActionType type) {
    const auto* entry = find_type(type);
    return entry ? entry->code : std::string_view{"[???]"};
}

std::string ElementInfo::best_locator() const {
    if (!automation_id.empty()) return "id:" + automation_id;
    if (!name.empty() && !control_type.empty()) return "name:" + name + " and type:" + control_type;
    if (!name.empty()) return "name:" + name;
    if (!class_name.empty() && !control_type.empty()) return "class:" + class_name + " and type:" + control_type;
    return {};
}

const LocatorCandidate* ElementInfo::best_verified_locator() const {
    for (const auto& candidate : locators)
        if (candidate.verified()) return &candidate;
    return nullptr;
}

RecordedAction::RecordedAction(ActionType type) : RecordedAction(type, now_seconds()) {}

RecordedAction::RecordedAction(ActionType type, double timestamp_seconds)
    : action_type(type), timestamp(timestamp_seconds) {}

bool RecordedAction::set_element(std::shared_ptr<const ElementInfo> info) {
    std::shared_ptr<const ElementInfo> expected;
    return _element.compare_exchange_strong(expected, std::move(info), std::memory_order_acq_rel);
}

void RecordedAction::replace_element(std::shared_ptr<const ElementInfo> info) {
    _element.store(std::move(info), std::memory_order_release);
}

void RecordedAction::replace_window_locator(std::string locator) {
    _window_locator.store(std::make_shared<const std::string>(std::move(locator)), std::memory_order_release);
}

std::string RecordedAction::window_locator() const {
    const auto locator = _window_locator.load(std::memory_order_acquire);
    return locator ? *locator : std::string();
}

bool RecordedAction::set_window_locator(std::string locator) {
    std::shared_ptr<const std::string> expected;
    return _window_locator.compare_exchange_strong(expected, std::make_shared<const std::string>(std::move(locator)),
                                                   std::memory_order_acq_rel);
}

std::string RecordedAction::_describe_target() const {
    if (const auto el = element()) {
        const std::string word = remove_all(el->control_type, "Control");
        if (!el->automation_id.empty()) return with_type_word(word, "[" + el->automation_id + "]");
        if (!el->name.empty()) return with_type_word(word, in_quotes(utf8_ellipsize(el->name, 40)));
        if (!el->class_name.empty()) {
            const auto dot = el->class_name.rfind('.');
            const std::string_view tail = dot == std::string::npos ? std::string_view(el->class_name)
                                                                   : std::string_view(el->class_name).substr(dot + 1);
            std::string label = ".";
            label += utf8_prefix(tail, 25);
            return with_type_word(word, label);
        }
        if (!word.empty()) return word + " " + coordinates(x, y);
    }
    std::string out = coordinates(x, y);
    if (!window_title.empty()) {
        out += " em ";
        out += utf8_prefix(window_title, 25);
        out += "...";
    }
    return out;
}

std::string RecordedAction::display_text() const {
    switch (action_type) {
        case ActionType::CLICK: return "Click " + _describe_target();
        case ActionType::DOUBLE_CLICK: return "Double-click " + _describe_target();
        case ActionType::RIGHT_CLICK: return "Right-click " + _describe_target();
        case ActionType::TYPE_TEXT: {
            std::string out = "Type " + in_quotes(is_secret     ? std::string(SECRET_TEXT)
                                                  : is_variable ? "${" + variable_name + "}"
                                                                : text);
            if (!field_note.empty()) out += " \u26A0 " + field_note;
            return out;
        }
        case ActionType::PRESS_KEYS: {
            std::string out = "Press ";
            for (std::size_t i = 0; i < keys.size(); ++i) {
                if (i > 0) out += " + ";
                out += keys[i];
            }
            return out;
        }
        case ActionType::SCROLL: return text == "up" ? "Scroll up" : "Scroll down";
        case ActionType::WAIT: return "Wait " + format_float(wait_seconds) + "s";
        case ActionType::APP_OPENED: return "App aberto: " + in_quotes(window_title);
        case ActionType::WINDOW_FOCUS: return "Foco: " + in_quotes(utf8_ellipsize(window_title, 35));
        case ActionType::CLIPBOARD: return "Clipboard: " + in_quotes(utf8_ellipsize(text, 30));
    }
    return {};
}

std::string action_line(const RecordedAction& action) {
    return std::string(action_label_code(action.action_type)) + " " + action.display_text();
}

}  // namespace ombrix
