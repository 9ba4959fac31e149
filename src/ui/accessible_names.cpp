#include "ui/accessible_names.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>

#include "ui/action_rows_view.h"

namespace ombrix::ui {

namespace {

// The label as the name, the shown choice as the value, the list of choices
// as the only child, and the press that opens it.
class NamedComboBox : public QAccessibleWidget {
public:
    explicit NamedComboBox(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QString text(QAccessible::Text which) const override {
        switch (which) {
            case QAccessible::Name: {
                // Without a label, the choice, as Qt says it.
                const QString name = combo()->accessibleName();
                return name.isEmpty() ? combo()->currentText() : name;
            }
            case QAccessible::Value: return combo()->currentText();
            default: return QAccessibleWidget::text(which);
        }
    }

    int childCount() const override { return combo()->view() ? 1 : 0; }

    QAccessibleInterface* child(int index) const override {
        if (index != 0 || !combo()->view()) return nullptr;
        return QAccessible::queryAccessibleInterface(combo()->view());
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && combo()->view() && child->object() == combo()->view() ? 0 : -1;
    }

    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (name == showMenuAction() || name == pressAction()) {
            combo()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    QComboBox* combo() const { return static_cast<QComboBox*>(object()); }
};

[[maybe_unused]] QAccessibleInterface* named_combo_factory(const QString& class_name, QObject* object) {
    // Made as soon as the box is (Qt asks for it while building it), before
    // it has a name: the name is read when it is asked for.
    auto* combo = qobject_cast<QComboBox*>(object);
    if (!combo || class_name != QLatin1String("QComboBox")) return nullptr;
    return new NamedComboBox(combo);
}

}  // namespace

void install_accessible_names() {
    install_action_rows_accessible();
#ifndef Q_OS_WIN  // UI Automation already hears the label there
    static const bool installed = [] {
        QAccessible::installFactory(named_combo_factory);
        return true;
    }();
    (void)installed;
#endif
}

}  // namespace ombrix::ui
