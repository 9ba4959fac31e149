#include "platform/url_opener.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <mutex>

#include "utils/env.h"

namespace ombrix {

bool open_system_browser(const std::string& url, ChildFailed on_failed);  // in the backend

namespace {

std::mutex hidden_lock;
std::function<bool(std::string_view)> hidden_names;

}  // namespace

void hide_from_children(std::function<bool(std::string_view name)> hidden) {
    std::lock_guard guard(hidden_lock);
    hidden_names = std::move(hidden);
}

bool start_detached_child(const std::string& program, const std::vector<std::string>& arguments,
                          ChildFailed on_failed) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    {
        std::lock_guard guard(hidden_lock);
        if (hidden_names) {
            for (const QString& name : environment.keys())
                if (hidden_names(name.toStdString())) environment.remove(name);
        }
    }
    std::vector<std::string> entries;
    for (const QString& entry : environment.toStringList()) entries.push_back(entry.toStdString());
    return spawn_child(program, arguments, entries, std::move(on_failed));
}

bool open_url(const std::string& url, ChildFailed on_failed) {
    const std::string browser = get_env("BROWSER").value_or("");
    if (browser.empty()) return open_system_browser(url, std::move(on_failed));
    QStringList words = QProcess::splitCommand(QString::fromStdString(browser));
    if (words.isEmpty()) return open_system_browser(url, std::move(on_failed));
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
    std::vector<std::string> arguments;
    for (const QString& word : words) arguments.push_back(word.toStdString());
    return start_detached_child(program.toStdString(), arguments, std::move(on_failed));
}

}  // namespace ombrix
