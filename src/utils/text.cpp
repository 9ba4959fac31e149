#include "utils/text.h"

#include <algorithm>
#include <functional>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace ombrix {

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::string without_trailing_slashes(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

namespace {

#ifdef _WIN32

// The file is opened first, without following a link or a junction (a
// reparse point that names another file), and what was opened is judged by
// its handle. Other reparse points (a cloud file of OneDrive, say) are the
// file itself and are opened again to be read.
std::optional<std::string> read_opened(const std::filesystem::path& path, std::uintmax_t max_bytes,
                                       const std::function<void(std::string)>& fail) {
    const auto open = [&](DWORD flags) {
        return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, flags | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    };
    HANDLE file = open(FILE_FLAG_OPEN_REPARSE_POINT);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            fail("o arquivo não existe");
        else if (error == ERROR_ACCESS_DENIED && (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) &&
                 GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
            fail("não é um arquivo comum");
        else
            fail("o arquivo não pode ser lido");
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(file, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        FILE_ATTRIBUTE_TAG_INFO tag{};
        const bool known = GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag);
        CloseHandle(file);
        if (!known || IsReparseTagNameSurrogate(tag.ReparseTag)) {
            fail("é um link (abra o próprio arquivo)");
            return std::nullopt;
        }
        file = open(0);
        if (file == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file, &info)) {
            if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
            fail("o arquivo não pode ser lido");
            return std::nullopt;
        }
    }
    std::optional<std::string> bytes;
    if (GetFileType(file) != FILE_TYPE_DISK ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) {
        fail("não é um arquivo comum");
    } else {
        const std::uintmax_t size = (static_cast<std::uintmax_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        if (size > max_bytes) {
            fail("o arquivo passa de " + std::to_string(max_bytes >> 20) + " MiB");
        } else {
            std::string text;
            text.reserve(static_cast<std::size_t>(size) + READ_FILE_SLACK);
            text.resize(static_cast<std::size_t>(size));
            std::size_t done = 0;
            bool ok = true;
            while (done < text.size()) {
                DWORD got = 0;
                const DWORD want = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1u << 30));
                if (!ReadFile(file, text.data() + done, want, &got, nullptr)) {
                    ok = false;
                    break;
                }
                if (got == 0) break;  // shorter than it was
                done += got;
            }
            text.resize(done);
            if (ok)
                bytes = std::move(text);
            else
                fail("o arquivo não pode ser lido");
        }
    }
    CloseHandle(file);
    return bytes;
}

#else

// The file is opened first, without blocking (a FIFO with no writer would
// hold the read for ever) and without following a link, and what was opened
// is judged by its descriptor: whatever the path became between a look at
// it and the open, only a regular file is read.
std::optional<std::string> read_opened(const std::filesystem::path& path, std::uintmax_t max_bytes,
                                       const std::function<void(std::string)>& fail) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            fail("o arquivo não existe");
        else if (error == ELOOP)
            fail("é um link (abra o próprio arquivo)");
        else if (error == ENXIO || error == EISDIR)
            fail("não é um arquivo comum");
        else
            fail("o arquivo não pode ser lido");
        return std::nullopt;
    }
    struct stat status {};
    std::optional<std::string> bytes;
    if (::fstat(fd, &status) != 0) {
        fail("o arquivo não pode ser lido");
    } else if (!S_ISREG(status.st_mode)) {
        fail("não é um arquivo comum");
    } else if (static_cast<std::uintmax_t>(status.st_size) > max_bytes) {
        fail("o arquivo passa de " + std::to_string(max_bytes >> 20) + " MiB");
    } else {
        const auto size = static_cast<std::size_t>(status.st_size);
        std::string text;
        // Room past the end lets a parser that reads in blocks take the
        // text without a copy.
        text.reserve(size + READ_FILE_SLACK);
        text.resize(size);
        std::size_t done = 0;
        bool ok = true;
        while (done < size) {
            const ssize_t got = ::read(fd, text.data() + done, size - done);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                ok = false;
                break;
            }
            if (got == 0) break;  // shorter than it was
            done += static_cast<std::size_t>(got);
        }
        // A file that grew meanwhile is read up to its size at the open.
        text.resize(done);
        if (ok)
            bytes = std::move(text);
        else
            fail("o arquivo não pode ser lido");
    }
    ::close(fd);
    return bytes;
}

#endif

}  // namespace

std::optional<std::string> read_file(const std::filesystem::path& path, std::string* problem,
                                     std::uintmax_t max_bytes) {
    return read_opened(path, max_bytes, [problem](std::string why) {
        if (problem) *problem = std::move(why);
    });
}

void wipe(std::string& text) {
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
}

}  // namespace ombrix
