#pragma once

#include <filesystem>

namespace ombrix {

// The application's base directory: OMBRIX_HOME when set, otherwise the
// directory of the executable. It holds .env and assets/.
std::filesystem::path application_base_dir();

// Where .env is: OMBRIX_HOME when set; the executable's directory when it
// holds a .env or takes new files (a portable copy); otherwise, for an
// installed copy in a read-only place, the per-user settings folder
// (created here).
std::filesystem::path settings_directory();

// Builds the settings store (once per process) from the environment, .env
// and the credential store, and creates the working directories.
void start_up();

}  // namespace ombrix
