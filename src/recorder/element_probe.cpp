#include "recorder/element_probe.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>

#include "platform/polling_focus_watch.h"
#include "utils/diagnostics.h"
#include "utils/utf8.h"

namespace ombrix {
namespace {

// One inspection at a time in the whole process: the accessibility
// services of the inspected applications are slow and not all of them
// take concurrent callers well.
std::mutex inspection_lock;

// A check of the typing field goes before the locators' searches: they
// give way at their next element while a check waits, and the time they
// wait is not theirs.
std::atomic<int> field_checks_waiting{0};
std::mutex turn_lock;
std::condition_variable turn_taken;

void give_way(std::unique_lock<std::mutex>& inspection) {
    if (field_checks_waiting.load() == 0) return;
    inspection.unlock();
    {
        std::unique_lock guard(turn_lock);
        turn_taken.wait(guard, [] { return field_checks_waiting.load() == 0; });
    }
    inspection.lock();
}

// Whether this thread was prepared for inspections (COM on Windows).
thread_local bool com_initialized = false;

constexpr std::size_t TEXT_CONTENT_LIMIT = 500;

// ": <what>" of the exception being handled, for the diagnostic line.
std::string reason_of_current_exception() {
    try {
        throw;
    } catch (const std::exception& error) {
        return std::string(": ") + error.what();
    } catch (...) {
        return {};
    }
}

long long as_integer(const UiValue& value, long long fallback) {
    if (const auto* number = std::get_if<long long>(&value)) return *number;
    if (const auto* real = std::get_if<double>(&value)) return static_cast<long long>(*real);
    return fallback;
}

bool as_bool(const UiValue& value, bool fallback) {
    if (const auto* flag = std::get_if<bool>(&value)) return *flag;
    return fallback;
}

// A number as the pattern gave it: whole numbers stay integers, the rest
// are written as floating point.
Json as_number(const UiValue& value) {
    if (const auto* number = std::get_if<long long>(&value)) return *number;
    if (const auto* real = std::get_if<double>(&value)) return *real;
    throw AccessibilityError("not a number");
}

long long required_integer(const UiValue& value) {
    if (std::holds_alternative<long long>(value) || std::holds_alternative<double>(value)) return as_integer(value, 0);
    throw AccessibilityError("not a number");
}

bool required_bool(const UiValue& value) {
    if (const auto* flag = std::get_if<bool>(&value)) return *flag;
    throw AccessibilityError("not a boolean");
}

// Rounded to one decimal place the way the document's readers round: to
// the nearest of the binary value, ties to even.
double round_one_decimal(double value) {
    if (!std::isfinite(value)) return value;
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return std::strtod(text, nullptr);
}

std::string state_name(long long state, std::initializer_list<const char*> names) {
    if (state >= 0 && static_cast<std::size_t>(state) < names.size()) return names.begin()[state];
    return std::to_string(state);
}

long long elapsed_ms(std::chrono::steady_clock::time_point start) {
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    return std::llround(std::nearbyint(elapsed.count()));
}

std::string point_prefix(int x, int y, std::chrono::steady_clock::time_point start) {
    return inspect_line_start(x, y) + " " + std::to_string(elapsed_ms(start)) + "ms";
}

}  // namespace

std::string inspect_line_start(int x, int y) {
    return "[INSPECT] (" + std::to_string(x) + "," + std::to_string(y) + ")";
}

void ElementInspector::_ensure_com() {
    if (com_initialized) return;
    try {
        _accessibility.initialize_thread();
    } catch (...) {
    }
    com_initialized = true;
}

UiValue ElementInspector::_safe_get(UiElement& element, Property property, UiValue fallback) {
    try {
        UiValue value = element.property(property);
        if (std::holds_alternative<std::monostate>(value)) return fallback;
        return value;
    } catch (...) {
        return fallback;
    }
}

std::string ElementInspector::field_checks_unavailable() {
    _ensure_com();
    std::unique_lock guard(inspection_lock);
    try {
        return _accessibility.unavailable();
    } catch (const std::exception& e) {
        return e.what();
    }
}

std::optional<TypingField> ElementInspector::typing_field(std::uint32_t process_id,
                                                          std::optional<ScreenPoint> fallback) {
    _ensure_com();
    ++field_checks_waiting;
    std::unique_lock guard(inspection_lock);
    {
        std::lock_guard turn(turn_lock);
        --field_checks_waiting;
    }
    turn_taken.notify_all();
    std::unique_ptr<UiElement> element = _accessibility.focused_element(process_id);
    if (!element && fallback) element = _accessibility.element_from_point(fallback->x, fallback->y, process_id);
    if (!element) return std::nullopt;
    return describe_typing_field(*element);
}

std::optional<ElementInfo> ElementInspector::inspect_at(int x, int y, const std::string& window_title,
                                                        std::uint32_t process_id,
                                                        std::chrono::steady_clock::time_point clicked) {
    const auto start = std::chrono::steady_clock::now();
    _ensure_com();
    std::unique_lock guard(inspection_lock);
    ElementInfo info;
    std::unique_ptr<UiElement> element;
    try {
        element = _accessibility.element_from_point(x, y, process_id);
        if (!element) return std::nullopt;
        info.name = text_of(element->property(Property::Name));
        info.automation_id = text_of(element->property(Property::AutomationId));
        info.control_type = element->control_type_name();
        info.class_name = text_of(element->property(Property::ClassName));
    } catch (...) {
        element.reset();
        guard.unlock();
        diagnostic_line(point_prefix(x, y, start) + " FAILED" + reason_of_current_exception());
        return std::nullopt;
    }
    UiElement& e = *element;
    info.framework_id = text_of(_safe_get(e, Property::FrameworkId, std::string()));
    info.localized_control_type = text_of(_safe_get(e, Property::LocalizedControlType, std::string()));
    info.process_id = as_integer(_safe_get(e, Property::ProcessId, 0LL), 0);
    info.help_text = text_of(_safe_get(e, Property::HelpText, std::string()));
    info.accelerator_key = text_of(_safe_get(e, Property::AcceleratorKey, std::string()));
    info.access_key = text_of(_safe_get(e, Property::AccessKey, std::string()));
    info.aria_role = text_of(_safe_get(e, Property::AriaRole, std::string()));
    info.aria_properties = text_of(_safe_get(e, Property::AriaProperties, std::string()));
    info.is_enabled = as_bool(_safe_get(e, Property::IsEnabled, true), true);
    info.is_offscreen = as_bool(_safe_get(e, Property::IsOffscreen, false), false);
    // A password field's snapshot tells nothing of what it holds: no value,
    // no text (a run of bullets as long as the password tells its length).
    // One that cannot be told is taken for one.
    bool password = true;
    try {
        password = as_bool(e.property(Property::IsPassword), false);
    } catch (...) {
    }

    try {
        const UiValue rect = e.property(Property::BoundingRectangle);
        if (const auto* r = std::get_if<ScreenRect>(&rect)) info.bounding_rect = *r;
    } catch (...) {
    }
    try {
        if (e.supports(Pattern::Value)) {
            if (!password) info.value = text_of(e.pattern_field(PatternField::ValueValue));
            info.is_read_only = as_bool(e.pattern_field(PatternField::ValueIsReadOnly), false);
        }
    } catch (...) {
    }
    try {
        if (e.supports(Pattern::LegacyIAccessible)) {
            info.legacy_description = text_of(e.pattern_field(PatternField::LegacyDescription));
            if (!password) info.legacy_value = text_of(e.pattern_field(PatternField::LegacyValue));
            info.legacy_role = as_integer(e.pattern_field(PatternField::LegacyRole), 0);
        }
    } catch (...) {
    }
    info.patterns = _extract_patterns(e, password);
    info.parent_chain = _build_parent_chain(e, 5);
    const std::string inspected = point_prefix(x, y, start);
    std::string locate_line;
    if (_locate) {
        const auto located = std::chrono::steady_clock::now();
        LocatorLimits limits = _locator_limits;
        limits.pause_point = [&guard] { give_way(guard); };
        limits.since = clicked;
        LocatorResult result = find_locators(_accessibility, e, info, window_title, limits);
        info.locators = std::move(result.candidates);
        info.locators_note = std::move(result.note);
        const auto verified =
            std::count_if(info.locators.begin(), info.locators.end(), [](const auto& c) { return c.verified(); });
        locate_line =
            ("[LOCATE] (" + std::to_string(x) + "," + std::to_string(y) + ") " + std::to_string(elapsed_ms(located)) +
             "ms " + std::to_string(verified) + " of " + std::to_string(info.locators.size()) + " verified, " +
             std::to_string(result.searches) + " searches");
    }
    element.reset();
    guard.unlock();
    diagnostic_line(inspected + " name=\"" + info.name + "\" type=\"" + info.control_type + "\"");
    if (!locate_line.empty()) diagnostic_line(locate_line);
    return info;
}

Json ElementInspector::_extract_patterns(UiElement& element, bool password) {
    Json patterns = Json::object();
    // Each row stands alone: an unsupported or unreadable pattern adds
    // nothing and the rows after it are still tried.
    const auto row = [&](Pattern pattern, const char* key, const auto& read) {
        try {
            if (!element.supports(pattern)) return;
            Json value = read();
            if (!value.is_null()) patterns[key] = std::move(value);
        } catch (...) {
        }
    };
    const auto field = [&](PatternField f) { return element.pattern_field(f); };

    row(Pattern::Toggle, "toggle", [&]() -> Json {
        return state_name(required_integer(field(PatternField::ToggleState)), {"off", "on", "indeterminate"});
    });
    row(Pattern::ExpandCollapse, "expand_collapse", [&]() -> Json {
        return state_name(required_integer(field(PatternField::ExpandCollapseState)),
                          {"collapsed", "expanded", "partially_expanded", "leaf"});
    });
    row(Pattern::SelectionItem, "is_selected",
        [&]() -> Json { return required_bool(field(PatternField::SelectionIsSelected)); });
    row(Pattern::RangeValue, "range_value", [&]() -> Json {
        Json range = Json::object();
        range["value"] = as_number(field(PatternField::RangeValue));
        range["min"] = as_number(field(PatternField::RangeMinimum));
        range["max"] = as_number(field(PatternField::RangeMaximum));
        range["small_change"] = as_number(field(PatternField::RangeSmallChange));
        range["large_change"] = as_number(field(PatternField::RangeLargeChange));
        return range;
    });
    row(Pattern::Scroll, "scroll", [&]() -> Json {
        const auto percent = [&](PatternField f) { return round_one_decimal(as_number(field(f)).get<double>()); };
        Json scroll = Json::object();
        scroll["h_percent"] = percent(PatternField::ScrollHorizontalPercent);
        scroll["v_percent"] = percent(PatternField::ScrollVerticalPercent);
        scroll["h_viewsize"] = percent(PatternField::ScrollHorizontalViewSize);
        scroll["v_viewsize"] = percent(PatternField::ScrollVerticalViewSize);
        return scroll;
    });
    row(Pattern::Text, "text_content", [&]() -> Json {
        if (password) return nullptr;  // left out: it would tell the length
        const std::string text = element.text_content(TEXT_CONTENT_LIMIT);
        if (text.empty()) return nullptr;
        return std::string(utf8_prefix(text, TEXT_CONTENT_LIMIT));
    });
    row(Pattern::Window, "window", [&]() -> Json {
        Json window = Json::object();
        window["can_maximize"] = required_bool(field(PatternField::WindowCanMaximize));
        window["can_minimize"] = required_bool(field(PatternField::WindowCanMinimize));
        window["is_modal"] = required_bool(field(PatternField::WindowIsModal));
        window["is_topmost"] = required_bool(field(PatternField::WindowIsTopmost));
        window["interaction_state"] = required_integer(field(PatternField::WindowInteractionState));
        window["visual_state"] = required_integer(field(PatternField::WindowVisualState));
        return window;
    });
    row(Pattern::Invoke, "invocable", []() -> Json { return true; });
    return patterns;
}

std::vector<ParentEntry> ElementInspector::_build_parent_chain(UiElement& element, int max_depth) {
    std::vector<ParentEntry> chain;
    try {
        std::unique_ptr<UiElement> current = element.parent();
        for (int depth = 0; depth < max_depth && current; ++depth) {
            const std::string type = current->control_type_name();
            if (type.empty() || type == "PaneControl" || type == "DesktopControl") break;
            ParentEntry entry;
            entry.name = text_of(current->property(Property::Name));
            entry.automation_id = text_of(current->property(Property::AutomationId));
            entry.control_type = type;
            entry.class_name = text_of(current->property(Property::ClassName));
            entry.framework_id = text_of(_safe_get(*current, Property::FrameworkId, std::string()));
            chain.push_back(std::move(entry));
            current = current->parent();
        }
    } catch (...) {
    }
    return chain;
}

}  // namespace ombrix
