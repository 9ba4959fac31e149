#pragma once

// The .env file: reading it the way the common .env loaders do, and
// rewriting it in place for the persisted settings.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ombrix {

// Assignments of a .env text, later lines winning over earlier ones.
// Accepted forms: KEY=value, export KEY=value, blanks around key and value,
// 'single' (literal) and "double" quoted values (\n, \t, \", \\ escapes), and
// a comment after an unquoted value when a blank precedes its "#".
std::map<std::string, std::string> parse_dotenv(std::string_view text);

// Reads `path` (UTF-8) and sets the variables that `loads` accepts and the
// environment does not already hold; other lines are ignored (and kept in
// the file). Returns the file's assignments; a missing or unreadable file
// gives none.
std::map<std::string, std::string> load_dotenv(const std::filesystem::path& path,
                                               const std::function<bool(std::string_view name)>& loads);

struct EnvRewrite {
    // Settings written as KEY=value lines, in the order of appending.
    std::vector<std::pair<std::string, std::string>> file_settings;
    // Keys of file settings whose existing line is left as it is; they are
    // only appended when the file has no line for them.
    std::vector<std::string> kept_keys;
    // Keys whose lines are dropped.
    std::vector<std::string> dropped_keys;
    std::string line_break = "\n";
};

// The new text of a .env file: every line keyed by a file setting replaced
// with its current value (unless its key is kept), lines of dropped keys
// removed, all other lines kept, and the file settings that had no line and
// are not empty appended in order. Keys are matched as parse_dotenv reads
// them.
std::string rewrite_dotenv(std::string_view existing, const EnvRewrite& rewrite);

// Whether the .env text has a line for `key`.
bool dotenv_has_key(std::string_view text, std::string_view key);

}  // namespace ombrix
