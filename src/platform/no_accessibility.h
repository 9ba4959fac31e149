#pragma once

#include <string>
#include <utility>

#include "platform/accessibility.h"

namespace ombrix {

// For a system without an accessibility service: every click is recorded
// without its element, and no field typed into can be checked (so every
// burst is kept as a secret).
class NoAccessibility : public Accessibility {
public:
    explicit NoAccessibility(std::string why = "sem serviço de acessibilidade") : _why(std::move(why)) {}
    void initialize_thread() override {}
    std::unique_ptr<UiElement> element_from_point(int, int, std::uint32_t) override { return nullptr; }
    std::unique_ptr<UiElement> focused_element(std::uint32_t) override { throw AccessibilityError(_why); }
    std::string unavailable() override { return _why; }

private:
    std::string _why;
};

}  // namespace ombrix
