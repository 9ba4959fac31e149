// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <string>

#include "utils/wide_text.h"

namespace ombrix {

// ShellExecuteW hands the URL to the user's default browser.
bool open_system_browser(const std::string& url) {
    const auto result =
        reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

}  // namespace ombrix
