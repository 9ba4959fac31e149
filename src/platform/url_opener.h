#pragma once

#include <string>

namespace ombrix {

// Opens `url` in the user's browser without waiting for it: the command
// named by the BROWSER environment variable when it is set (its words, then
// the URL; "%s" in it stands for the URL), otherwise the system's default.
// False when nothing could be started.
bool open_url(const std::string& url);

}  // namespace ombrix
