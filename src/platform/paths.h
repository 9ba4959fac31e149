#pragma once

#include <filesystem>

namespace ombrix {

// The current user's profile directory (HOME; USERPROFILE on Windows).
std::filesystem::path home_directory();

// The directory that holds the running executable.
std::filesystem::path executable_directory();

}  // namespace ombrix
