#pragma once

// Small text and file helpers shared across the program.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

// The pieces of `text` between line feeds (carriage returns are kept); a
// final line feed leaves an empty last piece, so that joining the pieces
// with line feeds gives the text back. Views into `text`.
std::vector<std::string_view> split_lines(std::string_view text);

// `url` without any trailing "/".
std::string without_trailing_slashes(std::string url);

// The whole file as bytes; nothing when it is missing, a directory or
// cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

}  // namespace ombrix
