#pragma once

// Whether a script may be dry-run, decided on Robot Framework's own reading
// of it. A script comes from a model that reads other applications' window
// titles and clipboard text, so it is untrusted; a dry run parses it,
// imports its libraries and resolves variables in its settings, names,
// documentation and Variables section, and any of these can run code. A
// second reader of ours would split cells, lines and section names by rules
// of its own that Robot Framework does not share, so the decision is made
// on the tokens Robot Framework itself produces (robot_guard.py prints
// them), and only plain forms pass:
// - imports: the allowed libraries by plain name, and the checkpoint
//   library with or without its completed_steps argument;
// - no Resource or Variables setting, no Import Library/Resource/Variables
//   keyword in any spelling Robot Framework (or Unicode look-alikes) would
//   take for it, no language configuration;
// - variables only as ${NAME}, @{NAME}, &{NAME}, optionally followed by
//   [literal] items, NAME made of letters, digits, "_" and single spaces:
//   no inline or extended Python, no nesting, no environment variables;
// - no variable in the name of a setup, teardown or template (those names
//   are resolved in a dry run, so pieces could spell an import keyword).

#include <string>
#include <string_view>
#include <vector>

#include "generator/script_imports.h"
#include "models/json.h"

namespace ombrix {

// Lines that configure a language ("Language: pt-BR"): Robot Framework may
// import a module for one while it reads the file, so they are refused
// before it is given the script. Lines are split at every line break
// Python knows, cells at any Unicode blank or pipe, and the name is
// compared case- and width-insensitively.
std::vector<UnsafeUse> language_lines(std::string_view script);

// Robot Framework's reading of a script, judged a line at a time as
// robot_guard.py prints it, so that a script of many megabytes never sits
// in memory as a whole: {"statement": [[type, value, line, column], ...]}
// for each statement, {"language": name} for a language it refused,
// {"error": text} for a file it could not read, {"end": true} last.
class TokenReading {
public:
    // Takes one line; false once nothing more can change the verdict (the
    // reading may stop).
    bool add(std::string_view line);
    // What may not be dry-run, in line order; empty when the script may
    // be. A reading that never reached its end is not understood.
    std::vector<UnsafeUse> problems() const;

private:
    std::vector<UnsafeUse> _found;
    std::string _broken;  // why a line was not understood
    bool _ended = false;
};

// The whole reading at once, as lines.
std::vector<UnsafeUse> unsafe_token_uses(std::string_view reading);

// Whether a keyword name, as Robot Framework would look it up, is Import
// Library, Import Resource or Import Variables: folded as below, without a
// library qualifier ("BuiltIn.") and without the BDD prefixes Robot
// Framework strips first ("Given", "When", "Then", "And", "But", any case).
bool names_import_keyword(std::string_view name);

// Why a cell's variables are not all plain ("evaluates Python: ${{",
// "reads the environment: %{HOME}", "uses a variable that is not a plain
// name: ${X.upper()}"); empty when they are.
std::string variable_problem(std::string_view value);

// A keyword name folded for comparison: Unicode NFKC, case folded, without
// blanks, "_" and invisible format characters.
std::string folded_name(std::string_view name);

}  // namespace ombrix
