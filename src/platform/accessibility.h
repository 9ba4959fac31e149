#pragma once

// The user-interface element tree of other applications, as the element
// inspector reads it. Backends: UI Automation (Windows), AT-SPI2 (X11), a
// scripted tree (tests). Names follow UI Automation; a backend that lacks a
// property or pattern reports it as without value or unsupported.
//
// Elements are only used on the thread that fetched them and only during
// one inspection; every call may fail (the application closed or hangs),
// which a backend reports by throwing AccessibilityError.

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "models/geometry.h"

namespace ombrix {

class AccessibilityError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Property {
    Name,
    AutomationId,
    ClassName,
    FrameworkId,
    LocalizedControlType,
    HelpText,
    AcceleratorKey,
    AccessKey,
    AriaRole,
    AriaProperties,
    ProcessId,
    IsEnabled,
    IsOffscreen,
    BoundingRectangle,
    IsPassword,  // a field that hides what is typed into it
};

enum class Pattern {
    Value,
    LegacyIAccessible,
    Toggle,
    ExpandCollapse,
    SelectionItem,
    RangeValue,
    Scroll,
    Text,
    Window,
    Invoke,
};

// The readings of the patterns, named after their UI Automation properties.
enum class PatternField {
    ValueValue,
    ValueIsReadOnly,
    LegacyDescription,
    LegacyValue,
    LegacyRole,
    ToggleState,
    ExpandCollapseState,
    SelectionIsSelected,
    RangeValue,
    RangeMinimum,
    RangeMaximum,
    RangeSmallChange,
    RangeLargeChange,
    ScrollHorizontalPercent,
    ScrollVerticalPercent,
    ScrollHorizontalViewSize,
    ScrollVerticalViewSize,
    WindowCanMaximize,
    WindowCanMinimize,
    WindowIsModal,
    WindowIsTopmost,
    WindowInteractionState,
    WindowVisualState,
};

// A property's value; std::monostate when it has none.
using UiValue = std::variant<std::monostate, std::string, long long, double, bool, ScreenRect>;

// A property's text; empty when it has none or is not text.
inline std::string text_of(const UiValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    return {};
}

// A property's rectangle; nothing when it is not one.
inline std::optional<ScreenRect> rect_of(const UiValue& value) {
    if (const auto* rect = std::get_if<ScreenRect>(&value)) return *rect;
    return std::nullopt;
}

class SearchIncomplete : public AccessibilityError {
public:
    using AccessibilityError::AccessibilityError;
};

class UiElement;

// A search stopped at an element with more children than it may list;
// `runtime_id` tells which (empty where the platform has no runtime ids).
class ContainerTooBig : public SearchIncomplete {
public:
    explicit ContainerTooBig(std::string id)
        : SearchIncomplete("search stopped: too many children"), runtime_id(std::move(id)) {}
    std::string runtime_id;
};

// How far a search may go. Exhausting the nodes or passing the deadline
// makes the search throw SearchIncomplete: a partial count would pass an
// ambiguous locator as unique.
struct SearchBounds {
    int max_depth = 8;  // below the root, which is never a match itself
    int nodes_left = 20'000;
    // An element with more children stops the search before they are
    // listed (ContainerTooBig): listing them would outlast the deadline.
    int max_children = std::numeric_limits<int>::max();
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    // Called at every element a search looks at: it may wait while another
    // inspection takes its turn. The wait counts against the deadline: the
    // bound is the user's, whatever else the machine does.
    std::function<void()> pause_point;
    // Elements whose descendants a search leaves out (it still looks at
    // the element itself). A platform whose search runs inside the
    // application may look at them anyway; it then counts more, never
    // fewer.
    std::function<bool(UiElement&)> skip_below;

    // At each element looked at: one node fewer, the pause point, the
    // deadline. Throws SearchIncomplete when either bound is passed.
    void step() {
        if (--nodes_left < 0) throw SearchIncomplete("search stopped: too many elements");
        check_time();
    }
    // The pause point and the deadline only.
    void check_time() {
        if (pause_point) pause_point();
        if (std::chrono::steady_clock::now() > deadline) throw SearchIncomplete("search stopped: time");
    }
};

// Where an element sits: its parent as a search walks the tree, and its
// index (from 0) among that parent's children as children() lists them.
struct TreePlace {
    std::unique_ptr<UiElement> parent;
    int index = 0;
};

class UiElement {
public:
    virtual ~UiElement() = default;
    virtual UiValue property(Property property) = 0;
    // The control type as a UI Automation name with the "Control" suffix
    // (ButtonControl, EditControl, PaneControl); empty when it has none.
    virtual std::string control_type_name() = 0;
    virtual bool supports(Pattern pattern) = 0;
    // A reading of a supported pattern.
    virtual UiValue pattern_field(PatternField field) = 0;
    // The first `max_characters` characters of the Text pattern's document.
    virtual std::string text_content(std::size_t max_characters) = 0;
    // The parent element; nothing at the root.
    virtual std::unique_ptr<UiElement> parent() = 0;
    // The children in the platform's order (the order a search visits
    // them); none where the platform cannot list them.
    virtual std::vector<std::unique_ptr<UiElement>> children() { return {}; }
    // The children, with the search's time bound checked while they are
    // listed where listing a long row of them takes long.
    virtual std::vector<std::unique_ptr<UiElement>> children(SearchBounds& bounds) {
        bounds.check_time();
        auto all = children();
        if (all.size() > static_cast<std::size_t>(bounds.max_children)) throw ContainerTooBig(runtime_id());
        return all;
    }
    // The child at `index` in children()'s order; nothing past the end.
    // Costs one call where the platform indexes children, and a walk along
    // the siblings where it does not. This default lists them all.
    virtual std::unique_ptr<UiElement> child_at(int index, SearchBounds& bounds);
    // The element's parent and its index there; nothing at the root. This
    // default looks for the element among its parent's children.
    virtual std::optional<TreePlace> place(SearchBounds& bounds);
    // Tells this element from every other one while both exist (UI
    // Automation's runtime id, AT-SPI's bus name and object path); empty
    // where the platform has none, and then the rectangle and the control
    // type stand in for it.
    virtual std::string runtime_id() { return {}; }
};

// One step of a locator: what an element must have to match. Empty fields
// ask nothing. Names compare exactly, or contain `name_part`.
struct ElementQuery {
    std::string name;
    std::string name_part;
    std::string automation_id;
    std::string control_type;  // with the "Control" suffix
    std::string class_name;
    bool operator==(const ElementQuery&) const = default;
};

// An element a search found, in the order the search found it (depth
// first, parents before their children, as RPA.Windows counts `index:`).
struct FoundElement {
    std::string runtime_id;
    std::optional<ScreenRect> rect;
    std::string control_type;
    std::unique_ptr<UiElement> element;
};

class Accessibility {
public:
    virtual ~Accessibility() = default;
    // Prepares the calling thread; called once per thread before its first
    // inspection (COM on Windows). Failures are ignored.
    virtual void initialize_thread() = 0;
    // The deepest element at a screen point; nothing when there is none.
    // `process_id` is the process of the window under the point where the
    // caller knows it (0: unknown); a platform that cannot hit-test the
    // screen itself looks in that application first.
    virtual std::unique_ptr<UiElement> element_from_point(int x, int y, std::uint32_t process_id) = 0;
    // The element with the keyboard focus, looked for in the application
    // whose process is `process_id` where the platform needs to know (0:
    // any); nothing when the platform cannot tell.
    // Throws AccessibilityError when the focus cannot be placed: the
    // service answers, but no application on it is `process_id`'s (another
    // pid namespace, a sandbox, a remote client), or none was named.
    virtual std::unique_ptr<UiElement> focused_element(std::uint32_t process_id) {
        (void)process_id;
        return nullptr;
    }
    // Why other applications' elements cannot be read at all (the service
    // did not start); empty when they can. Called on an inspecting thread.
    virtual std::string unavailable() { return {}; }
    // The top-level window that holds `element`; nothing when the element
    // is one itself or the window cannot be found.
    virtual std::unique_ptr<UiElement> top_level_window(UiElement& element);
    // Every element below `root` (depth 1 to bounds.max_depth) that matches
    // `query`, in search order, each with its runtime id or rectangle.
    // Throws SearchIncomplete when the bounds run out first, and
    // AccessibilityError when the platform fails. This default walks the
    // tree with children(); a platform with a search of its own overrides it.
    virtual std::vector<FoundElement> find_all(UiElement& root, const ElementQuery& query, SearchBounds& bounds);
};

// Whether an element with these readings matches the query.
bool query_matches(const ElementQuery& query, const std::string& name, const std::string& automation_id,
                   const std::string& control_type, const std::string& class_name);

}  // namespace ombrix
