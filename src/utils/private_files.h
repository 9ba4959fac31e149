#pragma once

// Recordings, journals and screenshots hold the user's screen and what they
// typed. On Linux the program's folders are made 0700 and its files 0600 from
// the moment they exist, so that no other local user can read them; folders
// the user already has are never changed. On Windows the per-user profile
// folders already keep them private and nothing more is done.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace ombrix {

// Creates `path` and every missing folder above it, each made 0700 (not
// changed afterwards, so there is no moment when another user can open it).
// Folders that exist already are left as they are, but one that others can
// alter is reported once per process through the diagnostic sink: `path`
// itself when group or others can write it, a folder above it when they can
// and it is not sticky (in a sticky folder such as /tmp they cannot rename
// or remove what is ours). Returns true when `path` was created; on failure
// false, with `error` set. Like std::filesystem::create_directories.
bool create_private_directories(const std::filesystem::path& path, std::error_code& error);

// The same; throws UserError with the reason in Portuguese.
void create_private_directories(const std::filesystem::path& path);

// Whether the program may trust what `path` (a settings file or the folder
// that holds it) says: nothing when it belongs to the current user and,
// on Linux, neither group nor others can write it; otherwise why not, in
// words for the user. On Windows the owner decides: the user, the
// administrators or the system. A path that cannot be read about is not
// trusted.
std::optional<std::string> why_not_trusted(const std::filesystem::path& path);

// Opens `path` for writing in binary, emptied, like fopen "wb"; a new file is
// created 0600. Null when it cannot be opened (errno tells why).
std::FILE* open_private_file(const std::filesystem::path& path);

}  // namespace ombrix
