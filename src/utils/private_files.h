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
#include <vector>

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

// "Aviso: a pasta F pode ser alterada por outros usuários; ajuste as
// permissões (chmod 700)" when group or others can write the folder F
// (Linux); nothing otherwise, and always nothing on Windows.
std::optional<std::string> others_can_alter_warning(const std::filesystem::path& folder);

// Whether the program may trust what `path` (a settings file or the folder
// that holds it) says: nothing when it belongs to the current user and,
// on Linux, neither group nor others can write it; otherwise why not, in
// words for the user. On Windows the owner decides: the user, the
// administrators or the system. A path that cannot be read about is not
// trusted.
std::optional<std::string> why_not_trusted(const std::filesystem::path& path);

// The same for a settings file read by name (.env): also not when it is a
// link, nor when the folder that holds it is not trusted (another account
// could have put it there or replaced it).
std::optional<std::string> why_not_trusted_settings_file(const std::filesystem::path& path);

// Creates `path` as a new file for writing in binary, 0600 on Linux. It is
// never an existing file nor a link (O_CREAT|O_EXCL|O_NOFOLLOW; CREATE_NEW
// on Windows): in a folder others can write, a name they planted is
// refused, not written through. Null when it cannot be created (errno tells
// why).
std::FILE* open_private_file(const std::filesystem::path& path);

// Makes a new folder of the user's own below `parent` (which is created as
// by create_private_directories): `base`, or `base_2`, `base_3`, ... when
// that name is taken. An existing folder is never used, whoever made it;
// the names found taken are added to `taken`. Throws UserError when no
// folder can be made.
std::filesystem::path create_new_private_directory(const std::filesystem::path& parent, const std::string& base,
                                                   std::vector<std::filesystem::path>* taken = nullptr);

// Whether `path` is a folder (not a link to one) that is the user's own and
// that no one else can write: where the program may read what it left.
// Always true on Windows, where the profile folders are the user's.
bool is_own_private_directory(const std::filesystem::path& path);

// Whether `path` is a regular file (not a link) of the user's own.
bool is_own_regular_file(const std::filesystem::path& path);

}  // namespace ombrix
