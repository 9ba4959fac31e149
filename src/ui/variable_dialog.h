#pragma once

// Asks for the name of the variable that replaces a typed text when the
// generated robot runs. Modal over the whole application; the opener shows
// it with open() and reads result() once it has finished.

#include <QDialog>
#include <QString>
#include <optional>

class QLineEdit;

namespace ombrix::ui {

class VariableDialog : public QDialog {
    Q_OBJECT

public:
    explicit VariableDialog(QWidget* master, const QString& current_name = {});

    // The confirmed name, normalised; nothing when cancelled, closed or
    // confirmed blank.
    const std::optional<QString>& result() const { return _result; }

    // "  email do usuario " -> "EMAIL_DO_USUARIO".
    static QString normalise(const QString& text);

private:
    void confirm();

    QLineEdit* _entry;
    std::optional<QString> _result;
};

}  // namespace ombrix::ui
