#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace ombrix {

// ombrix-recorder check SCRIPT.robot [--recording RECORDING.json] [--dryrun]
int command_check(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// ombrix-recorder fix SCRIPT.robot [--output FILE]
int command_fix(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// ombrix-recorder manifest SCRIPT.robot
int command_manifest(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace ombrix
