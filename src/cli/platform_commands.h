#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace ombrix {

// ombrix-recorder login [--platform URL]
int command_login(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// ombrix-recorder upload SCRIPT.robot [--name NAME] [--description TEXT] [--recording RECORDING.json]
int command_upload(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace ombrix
