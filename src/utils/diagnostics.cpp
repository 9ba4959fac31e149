#include "utils/diagnostics.h"

#include <cstdio>
#include <string>

namespace ombrix {

void diagnostic_line(std::string_view line) {
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace ombrix
