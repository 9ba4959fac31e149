#pragma once

// A directory that refuses new files for as long as the object lives, even
// for root: the immutable attribute where the file system has it (root),
// else no write permission (anyone else). Existing files in it can still be
// rewritten in place, as on a full disk or a share that allows no new
// files.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace ombrix {

class LockedDir {
public:
    explicit LockedDir(std::filesystem::path dir) : _dir(std::move(dir)) {
        if (::geteuid() == 0) {
            _immutable = set_immutable(true);
        } else {
            std::filesystem::permissions(_dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        }
    }
    ~LockedDir() {
        if (_immutable) set_immutable(false);
        std::error_code ignored;
        std::filesystem::permissions(_dir, std::filesystem::perms::owner_all, ignored);
    }
    LockedDir(const LockedDir&) = delete;
    LockedDir& operator=(const LockedDir&) = delete;

    // Whether a new file really cannot be made in it.
    bool refuses_new_files() const {
        const auto probe = _dir / "probe";
        if (std::ofstream(probe)) {
            std::filesystem::remove(probe);
            return false;
        }
        return true;
    }

private:
    bool set_immutable(bool on) {
        const int fd = ::open(_dir.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

    std::filesystem::path _dir;
    bool _immutable = false;
};

}  // namespace ombrix
