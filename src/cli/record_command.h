#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace ombrix {

// ombrix-recorder record [--output FILE] [--seconds N] [--name NAME] [--description TEXT]
int command_record(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace ombrix
