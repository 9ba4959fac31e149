#include "utils/env.h"

#include <cstdlib>

#ifdef _WIN32
#include "utils/wide_text.h"
#endif

namespace ombrix {

#ifdef _WIN32
// The wide forms: the narrow ones speak the ANSI code page, not UTF-8.
std::optional<std::string> get_env(const std::string& name) {
    const wchar_t* value = _wgetenv(widen(name).c_str());
    if (!value) return std::nullopt;
    return narrow(value);
}

void set_env(const std::string& name, const std::string& value) {
    _wputenv((widen(name) + L"=" + widen(value)).c_str());
}
#else
std::optional<std::string> get_env(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

void set_env(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
}
#endif

}  // namespace ombrix
