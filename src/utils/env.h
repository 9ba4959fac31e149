#pragma once

#include <optional>
#include <string>

namespace ombrix {

// The process environment, as UTF-8 text.
std::optional<std::string> get_env(const std::string& name);
void set_env(const std::string& name, const std::string& value);

}  // namespace ombrix
