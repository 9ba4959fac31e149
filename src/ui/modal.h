#pragma once

// Modal interaction in one seam: message boxes and the open-file, save-file
// and folder choosers. Each call returns at once and runs its continuation
// on the UI thread when the user has answered (a box dismissed, a chooser
// closed), so the UI thread never waits in a nested loop. The Qt
// implementation serves the program; tests install a scripted one.

#include <QList>
#include <QString>
#include <functional>

class QWidget;

namespace ombrix::ui {

enum class MessageKind { Information, Warning, Error };

struct FileFilter {
    QString name;     // "Gravações JSON"
    QString pattern;  // "*.json"
};

// What a save-file chooser is asked for.
struct SaveFileRequest {
    QString title;
    QString proposed_name;   // "automacao.robot"
    QString default_suffix;  // "robot", added to a name typed without one
    QList<FileFilter> filters;
    QString directory = {};  // where the chooser starts (empty: the toolkit's choice)
};

class Modal {
public:
    virtual ~Modal() = default;

    // A message box with one OK button over `parent`; `dismissed` runs after
    // the user closed it (it may be empty).
    virtual void show_message(QWidget* parent, MessageKind kind, const QString& title, const QString& text,
                              std::function<void()> dismissed) = 0;

    // A question with "Sim" and "Não"; `answered` gets true for "Sim".
    virtual void ask_question(QWidget* parent, const QString& title, const QString& text,
                              std::function<void(bool)> answered) = 0;

    // An open-file chooser starting in `directory`; `chosen` gets the file's
    // path, or an empty text when the user cancelled.
    virtual void choose_open_file(QWidget* parent, const QString& title, const QString& directory,
                                  const QList<FileFilter>& filters, std::function<void(const QString&)> chosen) = 0;

    // A save-file chooser; `chosen` gets the path (with the default suffix
    // when the name had none), or an empty text when cancelled.
    virtual void choose_save_file(QWidget* parent, const SaveFileRequest& request,
                                  std::function<void(const QString&)> chosen) = 0;

    // A folder chooser; `chosen` gets the folder, or an empty text.
    virtual void choose_folder(QWidget* parent, const QString& title, const QString& start,
                               std::function<void(const QString&)> chosen) = 0;
};

// The seam in force: the Qt implementation unless a test installed another.
Modal& modal();
// Installs `replacement` (not owned; null restores the Qt implementation).
void set_modal(Modal* replacement);

// A chooser's filter list in Qt's notation: "Name (*.ext);;Other (*.*)".
QString filter_text(const QList<FileFilter>& filters);

}  // namespace ombrix::ui
