#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace ombrix {

// Lengths shown to users count characters (code points), not bytes. A byte
// that does not start a well-formed sequence counts as one character, so
// text from a misbehaving application never makes these functions fail.

// Number of characters in `text`.
std::size_t utf8_length(std::string_view text);

// The first `max_chars` characters of `text`; never splits a character.
std::string_view utf8_prefix(std::string_view text, std::size_t max_chars);

// `text` cut to `max_chars` characters with "..." added when it was longer.
std::string utf8_ellipsize(std::string_view text, std::size_t max_chars);

// True when `text` is well-formed UTF-8 (no overlongs, no surrogates).
bool utf8_valid(std::string_view text);

// `text` with every ill-formed sequence replaced by U+FFFD.
std::string utf8_sanitize(std::string_view text);

// Paths hold UTF-8 text in this program; these convert without going
// through the Windows ANSI code page.
std::filesystem::path utf8_path(std::string_view text);
std::string path_utf8(const std::filesystem::path& path);

}  // namespace ombrix
