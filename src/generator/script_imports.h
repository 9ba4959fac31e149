#pragma once

// What of a script would run before its first task: Robot Framework imports
// every library, resource and variable file of the Settings, runs the
// Import Library/Resource/Variables keywords and evaluates inline Python
// (${{ ... }}) in documentation, metadata, tags and variables, even in a dry
// run. A script comes from a model that reads other applications' window
// titles and clipboard text, so before anything loads it, it may use only
// the libraries generated scripts use.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

struct UnsafeUse {
    int line = 0;      // 1-based
    std::string what;  // "imports Library    subprocess.Popen    shell=True", "evaluates Python: ${{"
};

// Libraries imported by plain name without arguments: RPA.Desktop,
// RPA.Windows and Robot Framework's standard libraries (but Remote, which
// talks to a server when imported); and the checkpoint library exactly as
// the program writes its line, or without its argument. Anything else a script imports or evaluates
// is listed, in line order.
std::vector<UnsafeUse> unsafe_uses(std::string_view script);

// The libraries scripts may import by plain name, and the one argument the
// checkpoint library may be given ("completed_steps=${COMPLETED_STEPS}").
std::span<const std::string_view> allowed_libraries();
std::string_view checkpoint_argument();
// The checkpoint library's import as the program writes it
// ("../../python/checkpoint_library.py").
std::string_view checkpoint_library();

// Whether scripts may import `library` by its plain name (RPA.Desktop, a
// standard library...).
bool is_allowed_library(std::string_view library);

// Whether a Library setting with these arguments is one scripts may have:
// an allowed library without arguments, or the checkpoint library with or
// without its completed_steps argument.
bool is_allowed_import(std::string_view library, const std::vector<std::string>& arguments);

// "imports Library    x (line 3); evaluates Python: ${{ (line 9)".
std::string describe_unsafe_uses(const std::vector<UnsafeUse>& uses);

}  // namespace ombrix
