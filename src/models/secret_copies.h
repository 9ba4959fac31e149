#pragma once

// Where copies of a text live in a recording once the text is a secret:
// the snapshot of a filled field holds what was typed into it (its name,
// value, text), a window title or a clipboard text can repeat it, and a
// locator can name it. Each copy becomes SECRET_TEXT: a secret of four
// characters or more wherever it occurs inside a text, a shorter one only
// where a whole text equals it (two letters inside other words would say
// nothing and cover half the recording).

#include <memory>
#include <string>
#include <string_view>

#include "models/actions.h"
#include "models/json.h"

namespace ombrix {

// `value` with the copies of `secret` replaced; the same text when it holds
// none.
std::string without_secret(std::string_view value, std::string_view secret);

// The same for every string inside a JSON value (kept members, patterns).
Json json_without_secret(const Json& value, std::string_view secret);

// The element with every copy replaced (name, help text, value, legacy
// texts, ARIA properties, patterns, the parents' names, the locators and
// their note, kept members); nothing when it holds none.
std::shared_ptr<const ElementInfo> element_without_secret(const ElementInfo& element, std::string_view secret);

}  // namespace ombrix
