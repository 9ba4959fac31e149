#pragma once

#include <filesystem>

namespace ombrix {

// The application's base directory: OMBRIX_HOME when set, otherwise the
// directory of the executable. It holds .env and assets/.
std::filesystem::path application_base_dir();

// Builds the settings store (once per process) from the environment, .env
// and the credential store, and creates the working directories.
void start_up();

}  // namespace ombrix
