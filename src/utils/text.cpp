#include "utils/text.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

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

std::optional<std::string> read_file(const std::filesystem::path& path, std::string* problem,
                                     std::uintmax_t max_bytes) {
    const auto fail = [&](std::string why) -> std::optional<std::string> {
        if (problem) *problem = std::move(why);
        return std::nullopt;
    };
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) return fail("o arquivo não existe");
    if (!std::filesystem::is_regular_file(status)) return fail("não é um arquivo comum");
    const auto size = std::filesystem::file_size(path, error);
    if (error) return fail("o arquivo não pode ser lido");
    if (size > max_bytes) return fail("o arquivo passa de " + std::to_string(max_bytes >> 20) + " MiB");
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("o arquivo não pode ser lido");
    std::string bytes;
    // Room past the end lets a parser that reads in blocks take the text
    // without a copy.
    bytes.reserve(static_cast<std::size_t>(size) + READ_FILE_SLACK);
    bytes.resize(static_cast<std::size_t>(size));
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    // A file that grew meanwhile is read up to the limit only.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad()) return fail("o arquivo não pode ser lido");
    return bytes;
}

void wipe(std::string& text) {
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
}

}  // namespace ombrix
