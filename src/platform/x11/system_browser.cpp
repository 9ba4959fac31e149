#include <string>

#include "platform/url_opener.h"

namespace ombrix {

// xdg-open hands the URL to the desktop's default browser.
bool open_system_browser(const std::string& url) {
    return start_detached_child("xdg-open", {url});
}

}  // namespace ombrix
