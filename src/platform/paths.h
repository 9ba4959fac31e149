#pragma once

#include <filesystem>

namespace ombrix {

// The current user's profile directory (HOME; USERPROFILE on Windows).
std::filesystem::path home_directory();

// The directory that holds the running executable.
std::filesystem::path executable_directory();

// The per-user folder for this program's settings: %APPDATA%\OmbrixRecorder
// on Windows, $XDG_CONFIG_HOME/ombrix-recorder (~/.config/ombrix-recorder)
// elsewhere. Not created here.
std::filesystem::path user_settings_directory();

}  // namespace ombrix
