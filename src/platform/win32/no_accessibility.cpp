// Built where the toolchain does not declare the UI Automation client
// interfaces: clicks are recorded without their element.

#include "platform/no_accessibility.h"

namespace ombrix {

std::unique_ptr<Accessibility> make_platform_accessibility() {
    return std::make_unique<NoAccessibility>();
}

}  // namespace ombrix
