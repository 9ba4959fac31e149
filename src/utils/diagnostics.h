#pragma once

#include <string_view>

namespace ombrix {

// Writes one line (a line break is added) to standard error in a single
// write, so lines from different threads never interleave.
void diagnostic_line(std::string_view line);

}  // namespace ombrix
