#include "utils/utf8.h"

#include <cstdio>

namespace ombrix {
namespace {

// Length in bytes of the well-formed sequence at `pos`, or 0 when the bytes
// there are not one (RFC 3629, table 3-7 of the Unicode standard).
std::size_t sequence_length(std::string_view s, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(pos);
    const std::size_t left = s.size() - pos;
    if (b0 < 0x80) return 1;
    auto cont = [&](std::size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return pos + i < s.size() && byte(pos + i) >= lo && byte(pos + i) <= hi;
    };
    if (b0 >= 0xC2 && b0 <= 0xDF) return left >= 2 && cont(1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
        return left >= 3 && cont(1, lo, hi) && cont(2) ? 3 : 0;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
        return left >= 4 && cont(1, lo, hi) && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
}

std::size_t char_length(std::string_view s, std::size_t pos) {
    const std::size_t n = sequence_length(s, pos);
    return n == 0 ? 1 : n;
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view text, std::size_t pos) {
    return sequence_length(text, pos);
}

std::size_t utf8_length(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += char_length(text, pos)) ++count;
    return count;
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_chars) {
    std::size_t pos = 0;
    for (std::size_t n = 0; n < max_chars && pos < text.size(); ++n) pos += char_length(text, pos);
    return text.substr(0, pos);
}

std::string utf8_ellipsize(std::string_view text, std::size_t max_chars) {
    const std::string_view head = utf8_prefix(text, max_chars);
    std::string out(head);
    if (head.size() < text.size()) out += "...";
    return out;
}

bool utf8_valid(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const std::size_t n = sequence_length(text, pos);
        if (n == 0) return false;
        pos += n;
    }
    return true;
}

std::string utf8_sanitize(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t n = sequence_length(text, pos);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++pos;
        } else {
            out.append(text.substr(pos, n));
            pos += n;
        }
    }
    return out;
}

bool has_control_characters(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x20 || byte == 0x7F) return true;
        // U+0080-U+009F are C2 80 to C2 9F.
        if (byte == 0xC2 && pos + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[pos + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

std::string escape_control_characters(std::string_view text) {
    const std::string clean = utf8_valid(text) ? std::string(text) : utf8_sanitize(text);
    if (!has_control_characters(clean)) return clean;
    std::string out;
    out.reserve(clean.size() + 16);
    char escape[8];
    for (std::size_t pos = 0; pos < clean.size(); ++pos) {
        const auto byte = static_cast<unsigned char>(clean[pos]);
        if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            out += escape;
        } else if (byte == 0xC2 && pos + 1 < clean.size() && static_cast<unsigned char>(clean[pos + 1]) <= 0x9F) {
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(clean[pos + 1]));
            out += escape;
            ++pos;
        } else {
            out += clean[pos];
        }
    }
    return out;
}

bool is_space_code_point(char32_t c) {
    if ((c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20)) return true;
    switch (c) {
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000: return true;
        default: return c >= 0x2000 && c <= 0x200A;
    }
}

namespace {

// The code point of the well-formed sequence of `n` bytes at `pos`.
char32_t decode_at(std::string_view s, std::size_t pos, std::size_t n) {
    const auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[pos + i])); };
    switch (n) {
        case 1: return b(0);
        case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
        case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
        default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
}

}  // namespace

std::u32string utf8_code_points(std::string_view text) {
    std::u32string out;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t n = sequence_length(text, pos);
        out += n == 0 ? U'\uFFFD' : decode_at(text, pos, n);
        pos += n == 0 ? 1 : n;
    }
    return out;
}

std::size_t utf8_leading_space(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t n = sequence_length(text, pos);
        if (n == 0 || !is_space_code_point(decode_at(text, pos, n))) break;
        pos += n;
    }
    return pos;
}

std::size_t utf8_trailing_space(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        std::size_t start = end - 1;  // back to the first byte of the last character
        while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        const std::size_t n = sequence_length(text, start);
        if (n != end - start || !is_space_code_point(decode_at(text, start, n))) break;
        end = start;
    }
    return text.size() - end;
}

std::string_view utf8_trim(std::string_view text) {
    const std::size_t lead = utf8_leading_space(text);
    text.remove_prefix(lead);
    text.remove_suffix(utf8_trailing_space(text));
    return text;
}

std::filesystem::path utf8_path(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string path_utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace ombrix
