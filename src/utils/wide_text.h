#pragma once

// UTF-8 <-> UTF-16 for the Win32 calls: the only place that converts.
// Windows only.

#include <string>
#include <string_view>

namespace ombrix {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

}  // namespace ombrix
