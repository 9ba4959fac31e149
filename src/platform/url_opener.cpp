#include "platform/url_opener.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <mutex>

#include "utils/env.h"

namespace ombrix {

bool open_system_browser(const std::string& url);  // in the backend

namespace {

std::mutex hidden_lock;
std::function<bool(std::string_view)> hidden_names;

}  // namespace

void hide_from_children(std::function<bool(std::string_view name)> hidden) {
    std::lock_guard guard(hidden_lock);
    hidden_names = std::move(hidden);
}

bool start_detached_child(const std::string& program, const std::vector<std::string>& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    {
        std::lock_guard guard(hidden_lock);
        if (hidden_names) {
            for (const QString& name : environment.keys())
                if (hidden_names(name.toStdString())) environment.remove(name);
        }
    }
    QStringList words;
    for (const auto& argument : arguments) words << QString::fromStdString(argument);
    QProcess process;
    process.setProgram(QString::fromStdString(program));
    process.setArguments(words);
    process.setProcessEnvironment(environment);
    return process.startDetached();
}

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
    std::vector<std::string> arguments;
    for (const QString& word : words) arguments.push_back(word.toStdString());
    return start_detached_child(program.toStdString(), arguments);
}

}  // namespace ombrix
