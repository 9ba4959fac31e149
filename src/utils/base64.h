#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ombrix {

// Standard base64 (RFC 4648, "=" padding, no line breaks).
std::string base64_encode(std::string_view bytes);

}  // namespace ombrix
