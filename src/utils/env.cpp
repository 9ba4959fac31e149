#include "utils/env.h"

#include <cstdlib>

namespace ombrix {

#ifdef _WIN32
std::optional<std::string> get_env(const std::string& name) {
    char* value = nullptr;
    std::size_t length = 0;
    if (_dupenv_s(&value, &length, name.c_str()) != 0 || value == nullptr) return std::nullopt;
    std::string out(value);
    std::free(value);
    return out;
}

void set_env(const std::string& name, const std::string& value) {
    _putenv_s(name.c_str(), value.c_str());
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
