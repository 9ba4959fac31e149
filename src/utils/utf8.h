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

// The length of the well-formed sequence that starts at `pos` (1 to 4), or
// 0 when the bytes there are not one.
std::size_t utf8_sequence_length(std::string_view text, std::size_t pos);

// True when `text` is well-formed UTF-8 (no overlongs, no surrogates).
bool utf8_valid(std::string_view text);

// `text` with every ill-formed sequence replaced by U+FFFD.
std::string utf8_sanitize(std::string_view text);

// True for the white-space characters that Python's str.isspace() accepts
// (ASCII blanks and controls 0x1C-0x1F, U+0085, U+00A0, U+1680,
// U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool is_space_code_point(char32_t c);

// Length in bytes of the white space at the start / end of `text`.
std::size_t utf8_leading_space(std::string_view text);
std::size_t utf8_trailing_space(std::string_view text);

// The code points of `text`; an ill-formed byte gives U+FFFD.
std::u32string utf8_code_points(std::string_view text);

// `text` without white space at either end.
std::string_view utf8_trim(std::string_view text);

// True when `text` holds a C0 control (U+0000-U+001F), DEL or a C1 control
// (U+0080-U+009F).
bool has_control_characters(std::string_view text);

// `text` fit for one line of a terminal: C0 controls, DEL and C1 controls
// written as escapes ("\n", "\t", "\r", "\x1b", "\u009b"), so that text from
// other applications cannot move the cursor, change colours or start a new
// line. Ill-formed bytes are replaced by U+FFFD.
std::string escape_control_characters(std::string_view text);

// Paths hold UTF-8 text in this program; these convert without going
// through the Windows ANSI code page.
std::filesystem::path utf8_path(std::string_view text);
std::string path_utf8(const std::filesystem::path& path);

}  // namespace ombrix
