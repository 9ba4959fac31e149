#include "utils/private_files.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// after windows.h
#include <aclapi.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <utility>

#include "utils/diagnostics.h"
#endif

#include "utils/errors.h"
#include "utils/utf8.h"

namespace ombrix {

namespace fs = std::filesystem;

#ifdef _WIN32

std::optional<std::string> why_not_trusted(const fs::path& path) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return "não foi possível ler o dono de " + path_utf8(path);
    bool trusted = false;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::string buffer(size, '\0');
        if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
            trusted = EqualSid(owner, reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid) != FALSE;
        CloseHandle(token);
    }
    for (const auto kind : {WinBuiltinAdministratorsSid, WinLocalSystemSid}) {
        if (trusted) break;
        BYTE known[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof known;
        if (CreateWellKnownSid(kind, nullptr, known, &size)) trusted = EqualSid(owner, known) != FALSE;
    }
    LocalFree(descriptor);
    if (trusted) return std::nullopt;
    return "pertence a outro usuário: " + path_utf8(path);
}

bool create_private_directories(const fs::path& path, std::error_code& error) {
    return fs::create_directories(path, error);
}

std::FILE* open_private_file(const fs::path& path) {
    // Shared as fopen shares: a journal is read back (recovery) and removed
    // while it may still be open.
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_WRONLY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (!file) _close(fd);
    return file;
}

namespace {

enum class Made { New, Taken, Failed };

Made make_directory(const fs::path& path, std::error_code& error) {
    if (CreateDirectoryW(path.c_str(), nullptr)) return Made::New;
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS) return Made::Taken;
    error = std::error_code(static_cast<int>(code), std::system_category());
    return Made::Failed;
}

}  // namespace

std::optional<std::string> others_can_alter_warning(const fs::path&) {
    return std::nullopt;
}

bool is_own_private_directory(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

bool is_own_regular_file(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

#else

std::optional<std::string> why_not_trusted(const fs::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return "não foi possível ler " + path_utf8(path);
    if (status.st_uid != ::geteuid()) return "pertence a outro usuário: " + path_utf8(path);
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "outros usuários podem alterá-lo: " + path_utf8(path);
    return std::nullopt;
}

namespace {

std::string folder_warning(const fs::path& folder) {
    return "Aviso: a pasta " + path_utf8(folder) +
           " pode ser alterada por outros usuários; ajuste as permissões (chmod 700)";
}

// Reports `folder` when others can alter it, once per folder (by its
// canonical path, so that two spellings of one folder give one line) per
// process.
void report_if_others_can_alter(const fs::path& folder, const struct stat& status, bool is_target) {
    const bool writable = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    const bool sticky = (status.st_mode & S_ISVTX) != 0;
    if (!writable || (!is_target && sticky)) return;
    std::error_code error;
    fs::path key = fs::canonical(folder, error);
    if (error) key = fs::absolute(folder, error).lexically_normal();
    static std::mutex lock;
    static std::set<fs::path> reported;
    {
        std::lock_guard guard(lock);
        if (!reported.insert(std::move(key)).second) return;
    }
    diagnostic_line(folder_warning(folder));
}

std::error_code last_error() {
    return {errno, std::generic_category()};
}

}  // namespace

bool create_private_directories(const fs::path& path, std::error_code& error) {
    error.clear();
    if (path.empty()) {
        error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    // An empty part (a trailing separator) names no folder: "a/b/" ends at "b".
    std::size_t parts = 0;
    for (const auto& part : path)
        if (!part.empty()) ++parts;

    fs::path level;
    std::size_t index = 0;
    bool created = false;
    for (const auto& part : path) {
        if (part.empty()) continue;
        level /= part;
        const bool is_target = ++index == parts;
        created = false;
        struct stat status {};
        if (::stat(level.c_str(), &status) != 0) {
            if (errno != ENOENT) {
                error = last_error();
                return false;
            }
            if (::mkdir(level.c_str(), 0700) == 0) {
                // 0700 exactly, whatever the umask took away.
                ::chmod(level.c_str(), 0700);
                created = true;
                continue;
            }
            // Made meanwhile by someone else: it is looked at as any other.
            if (errno != EEXIST || ::stat(level.c_str(), &status) != 0) {
                error = last_error();
                return false;
            }
        }
        if (!S_ISDIR(status.st_mode)) {
            error = std::make_error_code(std::errc::not_a_directory);
            return false;
        }
        report_if_others_can_alter(level, status, is_target);
    }
    return created;
}

std::FILE* open_private_file(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
    }
    return file;
}

std::optional<std::string> others_can_alter_warning(const fs::path& folder) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || (status.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return std::nullopt;
    return folder_warning(folder);
}

bool is_own_private_directory(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
           (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool is_own_regular_file(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid();
}

namespace {

enum class Made { New, Taken, Failed };

// A folder made but not ours alone (a default access list others can write
// through) counts as taken: it is left, and the next name tried.
Made make_directory(const fs::path& path, std::error_code& error) {
    if (::mkdir(path.c_str(), 0700) == 0) {
        ::chmod(path.c_str(), 0700);  // whatever the umask took away
        return is_own_private_directory(path) ? Made::New : Made::Taken;
    }
    if (errno == EEXIST) return Made::Taken;
    error = last_error();
    return Made::Failed;
}

}  // namespace

#endif

fs::path create_new_private_directory(const fs::path& parent, const std::string& base, std::vector<fs::path>* taken) {
    create_private_directories(parent);
    for (int n = 1; n <= 1000; ++n) {
        const fs::path candidate = parent / (n == 1 ? base : base + "_" + std::to_string(n));
        std::error_code error;
        switch (make_directory(candidate, error)) {
            case Made::New: return candidate;
            case Made::Taken:
                if (taken) taken->push_back(candidate);
                continue;
            case Made::Failed:
                throw UserError("não foi possível criar a pasta " + path_utf8(candidate) + ": " +
                                system_error_text(error));
        }
    }
    throw UserError("não foi possível criar uma pasta nova em " + path_utf8(parent));
}

std::optional<std::string> why_not_trusted_settings_file(const fs::path& path) {
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(path, error))) return "é um link para outro arquivo: " + path_utf8(path);
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    if (auto why = why_not_trusted(folder)) return "a pasta que o contém não é confiável (" + *why + ")";
    return why_not_trusted(path);
}

void create_private_directories(const fs::path& path) {
    std::error_code error;
    create_private_directories(path, error);
    if (error) throw UserError("não foi possível criar a pasta " + path_utf8(path) + ": " + system_error_text(error));
}

}  // namespace ombrix
