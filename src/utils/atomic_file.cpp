#include "utils/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <fstream>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "utils/errors.h"
#include "utils/utf8.h"

namespace ombrix {
namespace {

namespace fs = std::filesystem;

std::string describe(const fs::path& path) {
    return path_utf8(path);
}

#ifdef _WIN32
// The file a write really replaces: the final target of a chain of links,
// so that a link to a file kept elsewhere is not replaced by a plain file.
fs::path write_target(const fs::path& path) {
    fs::path target = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(target, error)) return target;
        const fs::path link = fs::read_symlink(target, error);
        if (error) return target;
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    return target;
}

bool keeps_its_mode(const fs::path&) {
    return true;
}
#else
// The file a write really replaces: the final target of a chain of links,
// so that a link to a file kept elsewhere is not replaced by a plain file;
// but a link is followed only when it is the user's own, in a folder no
// one else can write (the kernel's protected_symlinks rule): a link that
// another account planted is replaced itself, and its target left alone.
fs::path write_target(const fs::path& path) {
    fs::path target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat link {};
        if (::lstat(target.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return target;
        struct stat folder {};
        const fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
        if (link.st_uid != ::geteuid() || ::stat(parent.c_str(), &folder) != 0 ||
            (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            return target;
        std::error_code error;
        const fs::path next = fs::read_symlink(target, error);
        if (error) return target;
        target = next.is_absolute() ? next : parent / next;
    }
    return target;
}

// An existing file keeps its permissions only when it is the user's own.
bool keeps_its_mode(const fs::path& target) {
    struct stat status {};
    return ::lstat(target.c_str(), &status) == 0 && status.st_uid == ::geteuid();
}
#endif

#ifdef _WIN32
void write_whole(const fs::path& temp, const fs::path& shown, std::string_view content) {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) throw FileWriteError("não foi possível criar " + describe(shown));
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.flush();
    if (!out) throw FileWriteError("não foi possível escrever " + describe(shown));
}
#else
std::string errno_text() {
    return system_error_text(std::error_code(errno, std::generic_category()));
}

// The temporary file is the user's alone (0600) from its creation: what it
// holds (a recording, a script, settings) is not for other local users.
// Errors name `shown`, the file the user asked for.
void write_whole(const fs::path& temp, const fs::path& shown, std::string_view content) {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw FileWriteError("não foi possível criar " + describe(shown) + ": " + errno_text());
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const std::string cause = n < 0 ? errno_text() : "nada foi escrito";
            ::close(fd);
            throw FileWriteError("não foi possível escrever " + describe(shown) + ": " + cause);
        }
        done += static_cast<std::size_t>(n);
    }
    // The data must be on the disk before the rename makes it the file.
    if (::fsync(fd) != 0 || ::close(fd) != 0)
        throw FileWriteError("não foi possível escrever " + describe(shown) + ": " + errno_text());
}
#endif

}  // namespace

void write_file_atomically(const fs::path& path, std::string_view content) {
    const fs::path target = write_target(path);
    // A short name of fixed length beside the target: a target whose name is
    // near the file system's limit still has room for it.
    std::random_device random;
    char name[32];
    std::snprintf(name, sizeof name, ".ombrix-%08x%08x.tmp", static_cast<unsigned>(random()),
                  static_cast<unsigned>(random()));
    const fs::path temp = target.parent_path() / name;
    try {
        write_whole(temp, path, content);
    } catch (const FileWriteError&) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw;
    }
    std::error_code error;
    // Keep the file's own permissions; a new file (or another account's)
    // gets those the temporary file was made with.
    if (const auto status = fs::status(target, error); !error && fs::exists(status) && keeps_its_mode(target))
        fs::permissions(temp, status.permissions(), error);
    fs::rename(temp, target, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw FileWriteError("não foi possível substituir " + describe(path) + ": " + system_error_text(error));
    }
}

}  // namespace ombrix
