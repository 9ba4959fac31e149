#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace ombrix {

// ombrix-recorder generate RECORDING.json [--output FILE]
int command_generate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// ombrix-recorder preview RECORDING.json
int command_preview(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace ombrix
