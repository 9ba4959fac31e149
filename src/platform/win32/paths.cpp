#include "platform/paths.h"

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <string>

#include "utils/env.h"
#include "utils/wide_text.h"

namespace ombrix {

std::filesystem::path home_directory() {
    if (const auto profile = get_env("USERPROFILE"); profile && !profile->empty())
        return std::filesystem::u8path(*profile);
    return std::filesystem::current_path();
}

std::filesystem::path user_settings_directory() {
    if (const auto app_data = get_env("APPDATA"); app_data && !app_data->empty())
        return std::filesystem::u8path(*app_data) / "OmbrixRecorder";
    return home_directory() / "AppData" / "Roaming" / "OmbrixRecorder";
}

std::filesystem::path executable_directory() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return std::filesystem::current_path();
        if (length < path.size()) {
            path.resize(length);
            return std::filesystem::path(path).parent_path();
        }
        path.resize(path.size() * 2);
    }
}

std::vector<std::string> command_line_arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) args.push_back(narrow(wide[i]));
    LocalFree(wide);
    return args;
}

}  // namespace ombrix
