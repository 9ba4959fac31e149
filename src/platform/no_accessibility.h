#pragma once

#include "platform/accessibility.h"

namespace ombrix {

// For a system without an accessibility service: every click is recorded
// without its element.
class NoAccessibility : public Accessibility {
public:
    void initialize_thread() override {}
    std::unique_ptr<UiElement> element_from_point(int, int, std::uint32_t) override { return nullptr; }
};

}  // namespace ombrix
