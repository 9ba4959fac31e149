#pragma once

// Describes the user-interface element under a click: its identifying
// properties, the state of its control patterns and its nearest ancestors.
// Runs on the input listener's inspection workers, one inspection at a time
// in the whole process.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/actions.h"
#include "platform/accessibility.h"
#include "platform/focus_watch.h"
#include "recorder/locators.h"

namespace ombrix {

// "[INSPECT] (x,y)", the start of the inspection lines.
std::string inspect_line_start(int x, int y);

class ElementInspector {
public:
    explicit ElementInspector(Accessibility& accessibility) : _accessibility(accessibility) {}

    // Whether inspect_at also finds the element's locators, and within
    // which bounds. On by default.
    void set_locators(bool on, LocatorLimits limits = {}) {
        _locate = on;
        _locator_limits = limits;
    }

    // The element at a screen point, or nothing when there is none or the
    // inspection failed. Never throws. Writes an "[INSPECT]" line with the
    // milliseconds the inspection took, the wait for other inspections
    // included, and a "[LOCATE]" line with the time its locators' checks
    // took. `window_title` is the title of the window clicked,
    // `process_id` the process of the window under the point (0: unknown).
    // The locators' checks end within their bound from `clicked` (when
    // set; otherwise from their own start).
    std::optional<ElementInfo> inspect_at(int x, int y, const std::string& window_title = {},
                                          std::uint32_t process_id = 0,
                                          std::chrono::steady_clock::time_point clicked = {});
    const LocatorLimits& locator_limits() const { return _locator_limits; }

    // The element with the keyboard focus in process `process_id`; where
    // the platform cannot tell, the element at `fallback` (where the last
    // click in the same window was), when given. Nothing when neither is
    // known. Throws AccessibilityError when the platform fails. Takes its
    // turn with the inspections.
    std::optional<TypingField> typing_field(std::uint32_t process_id, std::optional<ScreenPoint> fallback);

    // Why no field can be checked at all; empty when fields can be.
    std::string field_checks_unavailable();

    // Prepares the calling thread for inspections, once per thread.
    void _ensure_com();
    // `password`: the element is a password field, whose text is left out.
    Json _extract_patterns(UiElement& element, bool password = false);
    static UiValue _safe_get(UiElement& element, Property property, UiValue fallback);
    std::vector<ParentEntry> _build_parent_chain(UiElement& element, int max_depth = 5);

private:
    Accessibility& _accessibility;
    bool _locate = true;
    LocatorLimits _locator_limits;
};

}  // namespace ombrix
