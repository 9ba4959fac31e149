#pragma once

// Files written for the user are replaced whole or not at all: the content
// goes to a temporary file beside the target, is flushed to the disk, and
// the temporary file is renamed over the target. A crash, a full disk or a
// killed process leaves the old file or the new one, never a torn one.

#include <filesystem>
#include <string_view>

#include "utils/errors.h"

namespace ombrix {

// A file that could not be written; what() names the file and the cause.
// The old file, if any, is still there, unchanged.
class FileWriteError : public UserError {
public:
    using UserError::UserError;
};

// Replaces (or creates) `path` with `content`. An existing file keeps its
// permissions, a new one is readable by the user alone (0600; on Windows
// the folder's permissions apply); a symbolic link stays a link and its
// target is replaced.
// Throws FileWriteError.
void write_file_atomically(const std::filesystem::path& path, std::string_view content);

}  // namespace ombrix
