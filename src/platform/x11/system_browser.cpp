#include <QProcess>
#include <QString>

#include <string>

namespace ombrix {

// xdg-open hands the URL to the desktop's default browser.
bool open_system_browser(const std::string& url) {
    return QProcess::startDetached("xdg-open", {QString::fromStdString(url)});
}

}  // namespace ombrix
