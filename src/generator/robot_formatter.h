#pragma once

// Repairs and checks of the .robot text the model returns, against the
// script shape the system prompt asks for: a Settings section with the
// checkpoint library, a Variables section declaring ${COMPLETED_STEPS} and
// ${SCREENSHOT_DIR}, and tasks that use the Should Skip pattern. Issue and
// warning texts are English; nothing here fails on any input.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "models/actions.h"

namespace ombrix {

// Names the variable check never reports, upper case.
inline constexpr std::array<std::string_view, 15> BUILTIN_VARIABLES = {
    "NONE",    "NULL",     "TRUE",       "FALSE",       "EMPTY",          "SPACE",           "CURDIR", "EXECDIR",
    "TEMPDIR", "LOG_FILE", "OUTPUT_DIR", "REPORT_FILE", "SCREENSHOT_DIR", "COMPLETED_STEPS", "SKIP",
};

struct ScriptCheck {
    bool valid = true;
    std::vector<std::string> issues;  // in the order found; warnings included
};

// Required sections, tabs at line starts, and undeclared variables.
ScriptCheck validate_script(std::string_view script);

// Variables referenced but neither declared, built in, nor assigned locally,
// by upper-cased name in ascending order.
std::vector<std::string> _check_variable_consistency(std::string_view script);

// Tabs to spaces, the checkpoint Library line, the Variables section and its
// two standard variables, and RETURN in a task (which Robot Framework
// rejects) turned into Pass Execution.
std::string fix_common_issues(std::string_view script);

// Adds "{variable}    {default_value}" after the last variable declared at
// the top of the first Variables section; unchanged without one.
std::string _inject_variable(std::string_view script, std::string_view variable, std::string_view default_value);

// Advice where the recording holds stateful elements or window changes that
// the script does not seem to handle. `document` is the recording document
// as parsed JSON.
std::vector<std::string> validate_patterns_usage(std::string_view script, const Json& document);

enum class DryRunOutcome {
    Passed,       // Robot Framework ran and found nothing
    Failed,       // it ran and reported errors
    Refused,      // the script imports or evaluates what it may not; not run
    NotFound,     // no interpreter with Robot Framework
    TimedOut,     // killed after the time limit
    CouldNotRun,  // the temporary files or the process failed
};

struct DryRunResult {
    bool ok = true;
    std::string message;
    DryRunOutcome outcome = DryRunOutcome::Passed;
    // What Robot Framework reported against the script, one line each, with
    // the script's own line where it is known: "Line 20 (task 'Abrir'): No
    // keyword with name 'RPA.Desktop.Nope' found." For a refused script, its
    // imports and inline Python.
    std::vector<std::string> errors;
    // Libraries scripts may use that this machine does not have (their
    // import failed with a missing module): the keywords they hold cannot be
    // checked here, which is the machine's problem rather than the script's.
    std::vector<std::string> missing_libraries;
};

struct DryRunOptions {
    // Each interpreter's time limit; tests shorten it (the time-out message
    // keeps its "10 seconds").
    int timeout_ms = 10'000;
};

// Robot Framework's dry run of the script through "py -3.11", "python" or
// "python3", at most 10 s for each child; never fails: every outcome
// becomes a result. The script is written two folders deep in a private
// temporary folder under the user's cache folder, next to a stand-in for
// the platform's checkpoint library at the path the scripts import it from
// (../../python/checkpoint_library.py), and the folder is removed
// afterwards. The script is untrusted: one that could import, evaluate or
// configure anything beyond what generated scripts use (see unsafe_uses,
// language_lines and TokenReading, the last on Robot Framework's own
// reading) is not run, and the result says what; the run itself gets an
// environment made from scratch and a guard (robot_guard.py) whose gate
// at Robot Framework's importers lets in only the allowed libraries and
// whose audit hook stops programs, connections, native code, secret reads
// and writes outside its folder; a guard that cannot be installed runs
// nothing (Refused). Blocks the calling thread.
DryRunResult validate_with_dryrun(std::string_view script, const DryRunOptions& options = {});

}  // namespace ombrix
