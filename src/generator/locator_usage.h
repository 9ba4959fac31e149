#pragma once

// Whether a script clicks the recorded elements with locators that were
// checked when they were recorded.

#include <string>
#include <string_view>
#include <vector>

#include "models/json.h"

namespace ombrix {

// A locator in one comparable form: the parts of each step sorted, quotes
// dropped, strategy aliases and the "Control" suffix of types folded
// ("name:\"Salvar como\" and type:ButtonControl" and "type:Button and
// name:Salvar como" compare equal).
std::string canonical_locator(std::string_view locator);

// One line per RPA.Windows call in the script whose locator names a
// recorded element (its name or AutomationId, or one of its candidates)
// but is neither the element's "locator" nor one of its verified
// "locators" (those with "matches" 1).
std::vector<std::string> locator_usage_warnings(std::string_view script, const Json& document);

}  // namespace ombrix
