#pragma once

// The program's diagnostic lines ("[INSPECT] ...", "[OAUTH] ...", warnings):
// library code hands them to one sink that the front end chooses (the
// command line writes them to standard error; the window also keeps them).
// Until a front end sets one, lines go to standard error.

#include <functional>
#include <string_view>

namespace ombrix {

using DiagnosticSink = std::function<void(std::string_view line)>;

// Passes one line (without its line break) to the sink. Calls from several
// threads are serialised, so lines never interleave.
void diagnostic_line(std::string_view line);

// Replaces the sink and returns the previous one; an empty sink restores
// standard error.
DiagnosticSink set_diagnostic_sink(DiagnosticSink sink);

// Writes a line and a line break to standard error in a single write, its
// control characters escaped (a window title cannot recolour the terminal or
// forge a line).
void write_stderr_line(std::string_view line);

}  // namespace ombrix
