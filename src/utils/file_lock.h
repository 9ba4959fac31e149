#pragma once

// An exclusive lock between processes (and threads) on a lock file, for a
// read-modify-write of a file that several copies of the program share.

#include <chrono>
#include <filesystem>

namespace ombrix {

class FileLock {
public:
    // Creates `path` when needed and waits up to `patience` for the lock.
    // locked() tells whether it was taken.
    explicit FileLock(const std::filesystem::path& path, std::chrono::milliseconds patience = std::chrono::seconds(10));
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool locked() const { return _locked; }
    // Whether the lock file could be opened at all (a folder that takes no
    // file takes no lock file either).
    bool opened() const;

private:
#ifdef _WIN32
    void* _handle = nullptr;
#else
    int _fd = -1;
#endif
    bool _locked = false;
};

}  // namespace ombrix
