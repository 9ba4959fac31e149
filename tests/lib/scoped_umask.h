#pragma once

// Sets the process's file-creation mask for as long as the object lives, so
// that a test can show which modes a file or folder gets with a permissive
// mask as well as with the usual one.

#include <sys/stat.h>

#include <filesystem>

namespace ombrix {

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : _previous(::umask(mask)) {}
    ~ScopedUmask() { ::umask(_previous); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t _previous;
};

// A file's or folder's permission bits (no type bits), as `stat -c %a` shows them.
inline mode_t mode_of(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

}  // namespace ombrix
