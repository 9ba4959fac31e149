#include "ui/modal.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

#include "ui/theme.h"

namespace ombrix::ui {
namespace {

// The window a dialog was opened for: a continuation runs only while it
// lives (a dialog without one always runs it).
class Owner {
public:
    explicit Owner(QWidget* parent) : _had_parent(parent != nullptr), _parent(parent) {}
    bool alive() const { return !_had_parent || !_parent.isNull(); }

private:
    bool _had_parent;
    QPointer<QWidget> _parent;
};

// Box and chooser objects delete themselves once answered; the
// continuation runs after Qt has finished with the dialog's own events, and
// only while the parent it was asked for still lives (a continuation whose
// window has gone is dropped, so callers need no guard of their own).
// They are application modal and shown without a nested event loop.
// Shown over the middle of the window it belongs to, also when that
// window was placed by the window manager only after the box was made.
void show_centred(QMessageBox* box, QWidget* parent) {
    box->show();
    if (parent) center_over_master_later(box, parent->window());
}

class QtModal final : public Modal {
public:
    void show_message(QWidget* parent, MessageKind kind, const QString& title, const QString& text,
                      std::function<void()> dismissed) override {
        const QMessageBox::Icon icon = kind == MessageKind::Error     ? QMessageBox::Critical
                                       : kind == MessageKind::Warning ? QMessageBox::Warning
                                                                      : QMessageBox::Information;
        auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::ApplicationModal);
        QObject::connect(box, &QMessageBox::finished, box,
                         [owner = Owner(parent), dismissed = std::move(dismissed)](int) {
                             if (dismissed && owner.alive()) dismissed();
                         });
        show_centred(box, parent);  // QDialog::open() would make it window modal
    }

    void ask_question(QWidget* parent, const QString& title, const QString& text,
                      std::function<void(bool)> answered) override {
        auto* box = new QMessageBox(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
        QPushButton* yes = box->addButton(QStringLiteral("Sim"), QMessageBox::YesRole);
        box->addButton(QStringLiteral("Não"), QMessageBox::NoRole);
        box->setDefaultButton(yes);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::ApplicationModal);
        QObject::connect(box, &QMessageBox::finished, box,
                         [box, yes, owner = Owner(parent), answered = std::move(answered)](int) {
                             if (answered && owner.alive()) answered(box->clickedButton() == yes);
                         });
        show_centred(box, parent);
    }

    void choose_open_file(QWidget* parent, const QString& title, const QString& directory,
                          const QList<FileFilter>& filters, std::function<void(const QString&)> chosen) override {
        auto* dialog = new QFileDialog(parent, title, directory, filter_text(filters));
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
        open(dialog, std::move(chosen));
    }

    void choose_save_file(QWidget* parent, const SaveFileRequest& request,
                          std::function<void(const QString&)> chosen) override {
        auto* dialog = new QFileDialog(parent, request.title, request.directory, filter_text(request.filters));
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setDefaultSuffix(request.default_suffix);
        dialog->selectFile(request.proposed_name);
        open(dialog, std::move(chosen));
    }

    void choose_folder(QWidget* parent, const QString& title, const QString& start,
                       std::function<void(const QString&)> chosen) override {
        auto* dialog = new QFileDialog(parent, title, start);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
        open(dialog, std::move(chosen));
    }

private:
    static void open(QFileDialog* dialog, std::function<void(const QString&)> chosen) {
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::ApplicationModal);
        QObject::connect(dialog, &QFileDialog::finished, dialog,
                         [dialog, owner = Owner(dialog->parentWidget()), chosen = std::move(chosen)](int result) {
                             const QStringList files = dialog->selectedFiles();
                             const QString path =
                                 result == QDialog::Accepted && !files.isEmpty() ? files.front() : QString();
                             if (chosen && owner.alive()) chosen(path);
                         });
        dialog->show();
    }
};

QtModal& qt_modal() {
    static QtModal instance;
    return instance;
}

Modal* current = nullptr;

}  // namespace

Modal& modal() {
    return current ? *current : qt_modal();
}

void set_modal(Modal* replacement) {
    current = replacement;
}

QString filter_text(const QList<FileFilter>& filters) {
    QStringList parts;
    for (const FileFilter& f : filters) parts << QStringLiteral("%1 (%2)").arg(f.name, f.pattern);
    return parts.join(QStringLiteral(";;"));
}

}  // namespace ombrix::ui
