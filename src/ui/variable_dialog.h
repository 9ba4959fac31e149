#pragma once

// Asks for the name of the variable that replaces a typed text when the
// generated robot runs. Modal over the whole application; the opener shows
// it with open() and reads result() once it has finished. On a piece of a
// run of typing it offers to name the joined text instead ("Maria da Silva"
// rather than "aria da "), checked at first.

#include <QDialog>
#include <QString>
#include <optional>

class QCheckBox;
class QLineEdit;

namespace ombrix::ui {

class VariableDialog : public QDialog {
    Q_OBJECT

public:
    explicit VariableDialog(QWidget* master, const QString& current_name = {},
                            const std::optional<QString>& joined_text = std::nullopt);

    // The confirmed name, normalised; nothing when cancelled, closed or
    // confirmed blank.
    const std::optional<QString>& result() const { return _result; }
    // Whether the joined text is to be named (only when one was offered).
    bool joins() const;

    // "  email do usuario " -> "EMAIL_DO_USUARIO".
    static QString normalise(const QString& text);

private:
    void confirm();

    QLineEdit* _entry;
    QCheckBox* _join = nullptr;
    std::optional<QString> _result;
};

}  // namespace ombrix::ui
