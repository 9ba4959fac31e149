#pragma once

// Small text and file helpers shared across the program.

#include <cstdint>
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

// Overwrites the text before its memory is given back (a password).
void wipe(std::string& text);

// The largest file read whole: documents, scripts, .env.
inline constexpr std::uintmax_t MAX_FILE_BYTES = 64ull << 20;

// Bytes of capacity read_file leaves past the text's end.
inline constexpr std::size_t READ_FILE_SLACK = 64;

// The whole file as bytes; nothing when it is missing, a link (the last
// part of the path), not a regular file (a folder, a FIFO that would
// block, a device like /dev/zero that never ends, a socket), larger than
// `max_bytes`, or cannot be read. The file is opened once, without blocking
// or following a link (Windows: not a reparse point), and the open file is
// what is judged, so a path swapped for a FIFO after a look at it is
// refused at once. `problem` gets the reason in Portuguese.
std::optional<std::string> read_file(const std::filesystem::path& path, std::string* problem = nullptr,
                                     std::uintmax_t max_bytes = MAX_FILE_BYTES);

}  // namespace ombrix
