#include "platform/url_opener.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include "utils/env.h"

namespace ombrix {

bool open_system_browser(const std::string& url);  // in the backend

bool open_url(const std::string& url) {
    const std::string browser = get_env("BROWSER").value_or("");
    if (browser.empty()) return open_system_browser(url);
    QStringList words = QProcess::splitCommand(QString::fromStdString(browser));
    if (words.isEmpty()) return open_system_browser(url);
    const QString target = QString::fromStdString(url);
    bool placed = false;
    for (QString& word : words) {
        if (word.contains("%s")) {
            word.replace("%s", target);
            placed = true;
        }
    }
    if (!placed) words << target;
    const QString program = words.takeFirst();
    return QProcess::startDetached(program, words);
}

}  // namespace ombrix
