#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ombrix {

// The current user's profile directory (HOME; USERPROFILE on Windows).
std::filesystem::path home_directory();

// The directory that holds the running executable.
std::filesystem::path executable_directory();

// The per-user folder for this program's settings: %APPDATA%\OmbrixRecorder
// on Windows, $XDG_CONFIG_HOME/ombrix-recorder (~/.config/ombrix-recorder)
// elsewhere. Not created here.
std::filesystem::path user_settings_directory();

// The program's arguments after its name, as UTF-8. On Windows they are
// read from the wide command line: `argv` there is in the ANSI code page,
// which cannot hold every file name.
std::vector<std::string> command_line_arguments(int argc, char** argv);

}  // namespace ombrix
