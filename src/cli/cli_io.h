#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

// Command-line arguments after the command's name: positional ones, and
// options given as "--name value" or as flags.
struct ParsedArgs {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> flags;
    std::string error;  // set when the arguments do not fit

    std::optional<std::string> option(std::string_view name) const;
    bool flag(std::string_view name) const;
};

// `value_options` take a value, `flag_options` do not; anything else that
// starts with "--" is an error.
ParsedArgs parse_args(const std::vector<std::string>& args, std::size_t first,
                      std::initializer_list<std::string_view> value_options,
                      std::initializer_list<std::string_view> flag_options);

// The whole file as bytes; nothing (and a message on `err`) when unreadable.
std::optional<std::string> read_file_bytes(const std::string& path, std::ostream& err);

// Writes `content` byte for byte to the file `path`, or to `out` when there
// is no path. The file is replaced whole or not at all. False (and a message
// on `err`) when it cannot be written; an existing file is then unchanged.
bool write_output(const std::optional<std::string>& path, std::string_view content, std::ostream& out,
                  std::ostream& err);

}  // namespace ombrix
