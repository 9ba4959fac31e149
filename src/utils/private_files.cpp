#include "utils/private_files.h"

#ifdef _WIN32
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
    return _wfopen(path.c_str(), L"wb");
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
    diagnostic_line("Aviso: a pasta " + path_utf8(folder) +
                    " pode ser alterada por outros usuários; ajuste as permissões (chmod 700)");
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
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
    }
    return file;
}

#endif

void create_private_directories(const fs::path& path) {
    std::error_code error;
    create_private_directories(path, error);
    if (error) throw UserError("não foi possível criar a pasta " + path_utf8(path) + ": " + system_error_text(error));
}

}  // namespace ombrix
