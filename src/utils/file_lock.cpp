#include "utils/file_lock.h"

#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace ombrix {

#ifdef _WIN32

FileLock::FileLock(const std::filesystem::path& path, std::chrono::milliseconds patience) {
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    _handle = handle;
    const auto give_up = std::chrono::steady_clock::now() + patience;
    for (;;) {
        OVERLAPPED at{};
        if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
            _locked = true;
            return;
        }
        if (std::chrono::steady_clock::now() >= give_up) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool FileLock::opened() const {
    return _handle != nullptr;
}

FileLock::~FileLock() {
    if (!_handle) return;
    if (_locked) {
        OVERLAPPED at{};
        UnlockFileEx(static_cast<HANDLE>(_handle), 0, 1, 0, &at);
    }
    CloseHandle(static_cast<HANDLE>(_handle));
}

#else

FileLock::FileLock(const std::filesystem::path& path, std::chrono::milliseconds patience) {
    _fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (_fd < 0) return;
    // flock belongs to the open file description: it also keeps apart two
    // threads of one process that each opened the file.
    const auto give_up = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (::flock(_fd, LOCK_EX | LOCK_NB) == 0) {
            _locked = true;
            return;
        }
        if (std::chrono::steady_clock::now() >= give_up) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool FileLock::opened() const {
    return _fd >= 0;
}

FileLock::~FileLock() {
    if (_fd < 0) return;
    if (_locked) ::flock(_fd, LOCK_UN);
    ::close(_fd);
}

#endif

}  // namespace ombrix
