#pragma once

// The list view of the recorded actions, and what screen readers learn of
// it: each row by its description, with the row's buttons as named actions
// ("Excluir", "Variável", "Marcar como senha", "Juntar texto", "Enviar
// captura", "Ver captura") and the key that does each; a row reports the
// focus only while the keyboard is in the list.

#include <QListView>
#include <QStringList>

namespace ombrix::ui {

class ActionListWidget;

class ActionRowsView : public QListView {
    Q_OBJECT

public:
    explicit ActionRowsView(ActionListWidget* owner, QWidget* parent = nullptr);
    ActionListWidget* owner() const { return _owner; }

    // The names of the actions row `row` offers, and doing one of them (as
    // its key or its button would).
    QStringList row_actions(int row) const;
    void do_row_action(int row, const QString& name);
    static QString key_for(const QString& action);

private:
    ActionListWidget* _owner;
};

// Installs the accessible interface of ActionRowsView; once per process.
void install_action_rows_accessible();

}  // namespace ombrix::ui
