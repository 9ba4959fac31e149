#pragma once

// UI elements through AT-SPI2, named as UI Automation names them. The
// registry's desktop does not answer "what is at this point", so the walk
// goes desktop -> applications -> the frame that holds the point, then down
// with get_accessible_at_point to the deepest element.

#include "platform/accessibility.h"

namespace ombrix::x11 {

class AtspiAccessibility : public Accessibility {
public:
    // Connects to the accessibility bus. Throws AccessibilityError when
    // AT-SPI cannot be initialised.
    AtspiAccessibility();
    void initialize_thread() override {}
    std::unique_ptr<UiElement> element_from_point(int x, int y, std::uint32_t process_id) override;
    std::unique_ptr<UiElement> focused_element(std::uint32_t process_id) override;
    std::unique_ptr<UiElement> top_level_window(UiElement& element) override;
    std::string unavailable() override;
};

// The UI Automation control type name for an AT-SPI role (AtspiRole).
std::string control_type_for_role(int role);

}  // namespace ombrix::x11
