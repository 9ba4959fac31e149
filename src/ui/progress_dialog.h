#pragma once

// A small frameless modal window with a title, a message and an
// indeterminate bar, shown while a script is generated. It has no controls;
// only its opener closes it.

#include <QDialog>
#include <QString>

class QLabel;

namespace ombrix::ui {

class ProgressDialog : public QDialog {
    Q_OBJECT

public:
    explicit ProgressDialog(QWidget* master, const QString& message = QStringLiteral("Gerando script com IA..."));

    void set_message(const QString& message);
    QString message() const;

protected:
    // Escape does not close it.
    void reject() override {}

private:
    void fit_to_message();

    QLabel* _message;
};

}  // namespace ombrix::ui
