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
    Passed,       // the check found nothing
    Failed,       // it reported errors of the script
    Refused,      // the script imports or evaluates what it may not
    Unchecked,    // the check could not decide (a Robot Framework it cannot read, an answer not understood)
    NotFound,     // no interpreter with Robot Framework
    TimedOut,     // stopped after the time limit
    CouldNotRun,  // the private folder or the process failed
};

struct DryRunResult {
    bool ok = true;
    std::string message;
    DryRunOutcome outcome = DryRunOutcome::Passed;
    // What the check reported against the script, one line each, with the
    // script's own line where it is known: "Line 20 (task 'Abrir'): No
    // keyword with name 'RPA.Desktop.Nope' found." For a refused script, its
    // imports and inline Python.
    std::vector<std::string> errors;
    // Libraries scripts may use that this machine does not have: the
    // keywords they hold cannot be checked here, which is the machine's
    // problem rather than the script's.
    std::vector<std::string> missing_libraries;
};

struct DryRunOptions {
    // Each interpreter's time limit; tests shorten it (the time-out message
    // keeps its "10 seconds").
    int timeout_ms = 10'000;
};

// What a Robot Framework dry run of the script would report, found
// without running any of it: robot_check.py, in the first of "py -3.11",
// "python" and "python3" that has Robot Framework, reads the script with
// Robot Framework's parser and resolves every keyword call (setups,
// teardowns, templates, user keywords and the keywords Run Keyword variants
// run included) against the keyword lists of the allowed libraries and a
// stand-in of the checkpoint library, without resolving a variable, starting
// a suite or importing anything the script names. Imports other than the
// allowed ones, inline Python, extended and environment variables, a
// keyword named by a variable, an embedded argument with a pattern and a
// language are refused (Refused), with their lines. A script over 1 MiB is
// refused before Python starts. At most 10 s; never fails: every outcome
// becomes a result. Blocks the calling thread; each call starts an
// interpreter (WarmScriptChecker keeps one running).
DryRunResult validate_with_dryrun(std::string_view script, const DryRunOptions& options = {});

}  // namespace ombrix
