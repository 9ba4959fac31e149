#pragma once

// The user-interface element tree of other applications, as the element
// inspector reads it. Backends: UI Automation (Windows), AT-SPI2 (X11), a
// scripted tree (tests). Names follow UI Automation; a backend that lacks a
// property or pattern reports it as without value or unsupported.
//
// Elements are only used on the thread that fetched them and only during
// one inspection; every call may fail (the application closed or hangs),
// which a backend reports by throwing AccessibilityError.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>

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
};

class Accessibility {
public:
    virtual ~Accessibility() = default;
    // Prepares the calling thread; called once per thread before its first
    // inspection (COM on Windows). Failures are ignored.
    virtual void initialize_thread() = 0;
    // The deepest element at a screen point; nothing when there is none.
    virtual std::unique_ptr<UiElement> element_from_point(int x, int y) = 0;
    // The element with the keyboard focus, looked for in the application
    // whose process is `process_id` where the platform needs to know (0:
    // any); nothing when the platform cannot tell.
    virtual std::unique_ptr<UiElement> focused_element(std::uint32_t process_id) {
        (void)process_id;
        return nullptr;
    }
};

}  // namespace ombrix
