#include "ui/action_rows_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <map>

#include "ui/action_list_model.h"
#include "ui/action_list_widget.h"

namespace ombrix::ui {

namespace {

const QString DELETE_ACTION = QStringLiteral("Excluir");
const QString VARIABLE_ACTION = QStringLiteral("Variável");
const QString SECRET_ACTION = QStringLiteral("Marcar como senha");
const QString JOIN_ACTION = QStringLiteral("Juntar texto");
const QString SEND_ACTION = QStringLiteral("Enviar captura");
const QString VIEW_ACTION = QStringLiteral("Ver captura");

}  // namespace

ActionRowsView::ActionRowsView(ActionListWidget* owner, QWidget* parent) : QListView(parent), _owner(owner) {}

QStringList ActionRowsView::row_actions(int row) const {
    const auto* rows = qobject_cast<const ActionListModel*>(model());
    if (!rows || row < 0 || row >= rows->rowCount()) return {};
    const ActionRowData& shown = rows->row(row);
    QStringList names{DELETE_ACTION};
    if (shown.typed_text) names << VARIABLE_ACTION;
    if (shown.can_be_secret) names << SECRET_ACTION;
    if (shown.can_join) names << JOIN_ACTION;
    if (!shown.screenshot_path.isEmpty()) names << SEND_ACTION << VIEW_ACTION;
    return names;
}

QString ActionRowsView::key_for(const QString& action) {
    if (action == DELETE_ACTION) return QStringLiteral("Delete");
    if (action == VARIABLE_ACTION) return QStringLiteral("V");
    if (action == SECRET_ACTION) return QStringLiteral("S");
    if (action == JOIN_ACTION) return QStringLiteral("J");
    if (action == SEND_ACTION) return QStringLiteral("C");
    if (action == VIEW_ACTION) return QStringLiteral("Return");
    return {};
}

void ActionRowsView::do_row_action(int row, const QString& name) {
    if (!row_actions(row).contains(name)) return;
    setCurrentIndex(model()->index(row, 0));
    // After the screen reader's call has returned: a dialog may open.
    QTimer::singleShot(0, _owner, [owner = QPointer<ActionListWidget>(_owner), row, name] {
        if (!owner) return;
        if (name == DELETE_ACTION) owner->request_delete(row);
        if (name == VARIABLE_ACTION) owner->request_mark_variable(row);
        if (name == SECRET_ACTION) owner->request_mark_secret(row);
        if (name == JOIN_ACTION) owner->request_join(row);
        if (name == SEND_ACTION) owner->request_toggle_screenshot(row);
        if (name == VIEW_ACTION) owner->request_view_screenshot(row);
    });
}

namespace {

class RowsAccessible;

// One row: not an object of its own, so it lives in the list's interface
// and goes when the rows change.
class RowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    RowAccessible(ActionRowsView* view, int row) : _view(view), _row(row) {}

    int row() const { return _row; }

    bool isValid() const override { return _view && _view->model() && _row < _view->model()->rowCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return _view && _view->window() ? _view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(_view.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text which) const override {
        if (!isValid()) return {};
        const QModelIndex index = _view->model()->index(_row, 0);
        switch (which) {
            case QAccessible::Name: return index.data(Qt::AccessibleTextRole).toString();
            case QAccessible::Description: return index.data(Qt::AccessibleDescriptionRole).toString();
            default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid()) return {};
        const QRect place = _view->visualRect(_view->model()->index(_row, 0));
        return QRect(_view->viewport()->mapToGlobal(place.topLeft()), place.size());
    }

    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QAccessible::State state() const override {
        QAccessible::State st;
        if (!isValid()) {
            st.invalid = true;
            return st;
        }
        st.focusable = true;
        st.selectable = true;
        const bool current = _view->currentIndex().row() == _row;
        st.selected = current;
        // Only where the keyboard is: the list has the focus.
        st.focused = current && _view->hasFocus();
        const QRect place = _view->visualRect(_view->model()->index(_row, 0));
        st.offscreen = !_view->isVisible() || !_view->viewport()->rect().intersects(place);
        st.invisible = !_view->isVisible();
        return st;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override {
        return isValid() ? _view->row_actions(_row) << setFocusAction() : QStringList{};
    }
    void doAction(const QString& name) override {
        if (!isValid()) return;
        if (name == setFocusAction()) {
            _view->setFocus(Qt::OtherFocusReason);
            _view->setCurrentIndex(_view->model()->index(_row, 0));
            return;
        }
        _view->do_row_action(_row, name);
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        const QString key = ActionRowsView::key_for(name);
        return key.isEmpty() ? QStringList{} : QStringList{key};
    }

private:
    QPointer<ActionRowsView> _view;
    int _row;
};

// The list: its rows as children, made when asked for and forgotten when
// the rows change (the model is rebuilt at every edit).
class RowsAccessible : public QAccessibleWidget {
public:
    explicit RowsAccessible(ActionRowsView* view) : QAccessibleWidget(view, QAccessible::List) {}

    ~RowsAccessible() override {
        QObject::disconnect(_reset);
        forget_rows();
    }

    int childCount() const override { return view()->model() ? view()->model()->rowCount() : 0; }

    QAccessibleInterface* child(int index) const override {
        watch_model();
        if (index < 0 || index >= childCount()) return nullptr;
        auto found = _rows.find(index);
        if (found == _rows.end()) {
            auto* row = new RowAccessible(view(), index);
            QAccessible::registerAccessibleInterface(row);
            found = _rows.emplace(index, row).first;
        }
        return found->second;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        for (const auto& [index, row] : _rows)
            if (row == child) return index;
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint point = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = view()->indexAt(point);
        return index.isValid() ? child(index.row()) : nullptr;
    }

    QAccessibleInterface* focusChild() const override {
        const QModelIndex current = view()->currentIndex();
        return view()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
    }

private:
    ActionRowsView* view() const { return static_cast<ActionRowsView*>(object()); }

    void watch_model() const {
        if (_reset || !view()->model()) return;
        _reset = QObject::connect(view()->model(), &QAbstractItemModel::modelReset, view(), [this] { forget_rows(); });
    }

    void forget_rows() const {
        const auto rows = std::move(_rows);
        _rows.clear();
        for (const auto& [index, row] : rows) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(row));
    }

    mutable std::map<int, RowAccessible*> _rows;
    mutable QMetaObject::Connection _reset;
};

QAccessibleInterface* rows_factory(const QString& class_name, QObject* object) {
    if (class_name != QLatin1String(ActionRowsView::staticMetaObject.className())) return nullptr;
    auto* view = qobject_cast<ActionRowsView*>(object);
    return view ? new RowsAccessible(view) : nullptr;
}

}  // namespace

void install_action_rows_accessible() {
    static const bool installed = [] {
        QAccessible::installFactory(rows_factory);
        return true;
    }();
    (void)installed;
}

}  // namespace ombrix::ui
