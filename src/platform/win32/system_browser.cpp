// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <QProcess>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "platform/url_opener.h"
#include "utils/wide_text.h"

namespace ombrix {

// ShellExecuteW hands the URL to the user's default browser and says at
// once whether it could; there is no later failure to tell.
bool open_system_browser(const std::string& url, ChildFailed) {
    const auto result =
        reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

// Detached: Windows gives no cheap wait on a detached process here, so a
// failure after the start is not told.
bool spawn_child(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, ChildFailed) {
    QStringList words, entries;
    for (const auto& argument : arguments) words << QString::fromStdString(argument);
    for (const auto& entry : environment) entries << QString::fromStdString(entry);
    QProcess process;
    process.setProgram(QString::fromStdString(program));
    process.setArguments(words);
    process.setEnvironment(entries);
    return process.startDetached();
}

}  // namespace ombrix
