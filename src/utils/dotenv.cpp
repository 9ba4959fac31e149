#include "utils/dotenv.h"

#include <algorithm>

#include "utils/env.h"
#include "utils/text.h"

namespace ombrix {
namespace {

constexpr std::string_view BLANKS = " \t";

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(BLANKS);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(BLANKS);
    return s.substr(first, last - first + 1);
}

// The file's lines without their line breaks (a CR before the LF belongs to
// the break); a final line break starts no further line.
std::vector<std::string_view> file_lines(std::string_view text) {
    std::vector<std::string_view> lines = split_lines(text);
    if (lines.back().empty()) lines.pop_back();
    for (auto& line : lines)
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return lines;
}

std::string_view strip_bom(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return text;
}

std::string unquote_double(std::string_view body) {
    std::string out;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\\' && i + 1 < body.size()) {
            const char next = body[++i];
            switch (next) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                default: out += '\\'; out += next;
            }
        } else {
            out += body[i];
        }
    }
    return out;
}

std::string parse_value(std::string_view raw) {
    std::string_view value = trim(raw);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) {
        const char quote = value.front();
        // The closing quote is the last one on the line; text after it can
        // only be a comment.
        const auto close = value.rfind(quote);
        if (close > 0) {
            const std::string_view body = value.substr(1, close - 1);
            return quote == '"' ? unquote_double(body) : std::string(body);
        }
    }
    for (std::size_t i = 1; i < value.size(); ++i) {
        if (value[i] == '#' && (value[i - 1] == ' ' || value[i - 1] == '\t')) {
            value = trim(value.substr(0, i));
            break;
        }
    }
    return std::string(value);
}

// The key a line assigns, as the reader sees it (blanks, "export "); empty
// for comments, blank lines and lines without "=". `value` gets the raw text
// after the "=".
std::string_view line_key(std::string_view line, std::string_view* value = nullptr) {
    const std::string_view content = trim(line);
    if (content.empty() || content.front() == '#') return {};
    const auto eq = content.find('=');
    if (eq == std::string_view::npos) return {};
    std::string_view key = trim(content.substr(0, eq));
    if (key.substr(0, 7) == "export " || key.substr(0, 7) == "export\t") key = trim(key.substr(7));
    if (value) *value = content.substr(eq + 1);
    return key;
}

}  // namespace

std::map<std::string, std::string> parse_dotenv(std::string_view text) {
    std::map<std::string, std::string> values;
    for (std::string_view line : file_lines(strip_bom(text))) {
        std::string_view raw;
        const std::string_view key = line_key(line, &raw);
        if (key.empty()) continue;
        values[std::string(key)] = parse_value(raw);
    }
    return values;
}

std::map<std::string, std::string> load_dotenv(const std::filesystem::path& path,
                                               const std::function<bool(std::string_view name)>& loads) {
    const auto text = read_file(path);
    if (!text) return {};
    auto values = parse_dotenv(*text);
    for (const auto& [key, value] : values) {
        if (loads(key) && !get_env(key)) set_env(key, value);
    }
    return values;
}

std::string rewrite_dotenv(std::string_view existing, const EnvRewrite& rewrite) {
    std::vector<bool> written(rewrite.file_settings.size(), false);
    std::string out;
    out.reserve(existing.size() + 256);
    auto emit = [&](std::string_view line) {
        out += line;
        out += rewrite.line_break;
    };
    const auto kept = [&](std::string_view key) {
        return std::find(rewrite.kept_keys.begin(), rewrite.kept_keys.end(), key) != rewrite.kept_keys.end();
    };
    // Keys are matched exactly as the reader reads them, so that a line
    // with "export " or after a byte order mark is replaced or dropped too.
    for (std::string_view line : file_lines(strip_bom(existing))) {
        const std::string_view key = line_key(line);
        const auto setting = std::find_if(rewrite.file_settings.begin(), rewrite.file_settings.end(),
                                          [&](const auto& entry) { return entry.first == key; });
        if (setting != rewrite.file_settings.end()) {
            written[static_cast<std::size_t>(setting - rewrite.file_settings.begin())] = true;
            if (kept(key))
                emit(line);
            else
                emit(setting->first + "=" + setting->second);
        } else if (std::find(rewrite.dropped_keys.begin(), rewrite.dropped_keys.end(), key) ==
                   rewrite.dropped_keys.end()) {
            emit(line);
        }
    }
    for (std::size_t i = 0; i < rewrite.file_settings.size(); ++i) {
        const auto& [key, value] = rewrite.file_settings[i];
        if (!written[i] && !value.empty()) emit(key + "=" + value);
    }

    return out;
}

bool dotenv_has_key(std::string_view text, std::string_view key) {
    for (std::string_view line : file_lines(strip_bom(text)))
        if (line_key(line) == key) return true;
    return false;
}

}  // namespace ombrix
