#include "ui/action_list_widget.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/recording_documents.h"
#include "ui/action_list_model.h"
#include "ui/action_row_delegate.h"
#include "ui/action_rows_view.h"
#include "ui/theme.h"
#include "ui/thumbnail_cache.h"
#include "ui/variable_dialog.h"

namespace ombrix::ui {

ActionListWidget::ActionListWidget(DeleteCallback on_delete, VariableCallback on_variable_change, QWidget* parent)
    : QFrame(parent), _on_delete(std::move(on_delete)), _on_variable_change(std::move(on_variable_change)) {
    setObjectName("actionList");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget;
    set_look(header, "transparent");
    header->setFixedHeight(30);
    auto* header_layout = new QHBoxLayout(header);
    header_layout->setContentsMargins(0, 0, 0, 0);
    _count = new QLabel(QStringLiteral("Ações Gravadas (0)"));
    _count->setObjectName("actionCount");
    _count->setFont(ui_font(FontRole::Ui, 13, true));
    set_text_color(_count, QColor(LABEL_COLOR));
    header_layout->addWidget(_count, 0, Qt::AlignLeft | Qt::AlignVCenter);
    header_layout->addStretch(1);
    layout->addWidget(header);
    layout->addSpacing(4);

    _stack = new QStackedWidget;
    _empty = new QLabel(QStringLiteral("Nenhuma ação gravada.\nClique em \"Gravar\" para começar."));
    _empty->setObjectName("emptyActions");
    _empty->setFont(ui_font(FontRole::Ui, 13));
    set_text_color(_empty, QColor(EMPTY_TEXT_COLOR));
    _empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _empty->setContentsMargins(0, 40, 0, 40);
    _empty->setAttribute(Qt::WA_StyledBackground);
    set_look(_empty, "actions-empty");

    _thumbnails = new ThumbnailCache(this);
    _model = new ActionListModel(this);
    _delegate = new ActionRowDelegate(*_thumbnails, this);
    _view = new ActionRowsView(this);
    _view->setObjectName("actionRows");
    _view->setAccessibleName(QStringLiteral("Ações gravadas"));
    set_look(_view, "actions");
    _view->setModel(_model);
    _view->setItemDelegate(_delegate);
    _view->setUniformItemSizes(true);
    _view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _view->verticalScrollBar()->setSingleStep(24);
    _view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _view->setSelectionMode(QAbstractItemView::NoSelection);
    _view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _view->setMouseTracking(true);
    _view->viewport()->installEventFilter(this);
    _view->installEventFilter(this);
    _empty->installEventFilter(this);
    // At least one whole row on a low screen; the empty text may then be
    // cut at its margin.
    const int one_row = ActionRowDelegate::ROW_HEIGHT + 2 * ActionRowDelegate::ROW_GAP + 2 * _view->frameWidth();
    _view->setMinimumHeight(one_row);
    _empty->setMinimumHeight(one_row);
    _stack->addWidget(_empty);
    _stack->addWidget(_view);
    layout->addWidget(_stack, 1);

    connect(_thumbnails, &ThumbnailCache::thumbnail_ready, _model, &ActionListModel::thumbnail_changed);
}

ActionListWidget::~ActionListWidget() = default;

void ActionListWidget::set_actions(Recording* recording) {
    _recording = recording;
    rebuild();
}

void ActionListWidget::rebuild() {
    _thumbnails->invalidate_checks();
    const int current = _view->currentIndex().row();
    _model->rebuild(_recording);
    const int n = _model->rowCount();
    select_row(current);
    _count->setText(QStringLiteral("Acoes Gravadas (%1)").arg(n));
    _stack->setCurrentWidget(n == 0 ? static_cast<QWidget*>(_empty) : _view);
}

void ActionListWidget::select_row(int row) {
    const int n = _model->rowCount();
    if (row < 0 || n == 0) {
        _view->setCurrentIndex({});
        return;
    }
    _view->setCurrentIndex(_model->index(std::min(row, n - 1)));
}

int ActionListWidget::row_count() const {
    return _model->rowCount();
}
QString ActionListWidget::count_text() const {
    return _count->text();
}
bool ActionListWidget::showing_empty_text() const {
    return _stack->currentWidget() == _empty;
}

void ActionListWidget::request_delete(int index) {
    if (index < 0 || index >= row_count()) return;
    if (_on_delete) {
        _on_delete(index);
        return;
    }
    if (_recording) _recording->remove_action(index);
    rebuild();
}

void ActionListWidget::request_mark_variable(int index) {
    if (index < 0 || index >= row_count() || !_recording) return;
    const ActionPtr action = _recording->action_at(static_cast<std::size_t>(index));
    if (!action) return;
    std::optional<QString> joined;
    if (_on_variable_change) {
        if (const auto text = joined_typing(*_recording, static_cast<std::size_t>(index)))
            joined = QString::fromStdString(*text);
    }
    auto* dialog = new VariableDialog(window(), QString::fromStdString(action->variable_name), joined);
    QPointer<ActionListWidget> self(this);
    connect(dialog, &QDialog::finished, this, [self, dialog, action, index] {
        if (!self || !dialog->result()) return;
        const std::string name = dialog->result()->toStdString();
        // The owner marks the action and registers the variable (as one
        // edit it can undo); without one the action is marked here.
        if (self->_on_variable_change) {
            self->_on_variable_change(index, name, dialog->joins());
        } else {
            action->is_variable = true;
            action->variable_name = name;
        }
        if (self) self->rebuild();
    });
    dialog->show();  // application modal, set by the dialog
}

void ActionListWidget::request_mark_secret(int index) {
    if (index < 0 || index >= row_count() || !_model->row(index).can_be_secret) return;
    if (_on_mark_secret) _on_mark_secret(index);
}

void ActionListWidget::request_join(int index) {
    if (index < 0 || index >= row_count() || !_model->row(index).can_join) return;
    if (_on_join) _on_join(index);
}

void ActionListWidget::request_toggle_screenshot(int index) {
    if (index < 0 || index >= row_count() || _model->row(index).screenshot_path.isEmpty()) return;
    if (_on_toggle_screenshot) _on_toggle_screenshot(index);
}

void ActionListWidget::request_view_screenshot(int index) {
    if (index < 0 || index >= row_count() || _model->row(index).screenshot_path.isEmpty()) return;
    if (_on_view_screenshot) _on_view_screenshot(index);
}

bool ActionListWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _empty && event->type() == QEvent::Resize) {
        // 40 px above and below the text; less in a low window, so that
        // the text stays whole.
        const int text = _empty->fontMetrics()
                             .boundingRect(QRect(0, 0, _empty->width(), 10000), Qt::AlignHCenter, _empty->text())
                             .height();
        const int margin = std::clamp((_empty->height() - text) / 2, 0, 40);
        if (_empty->contentsMargins().top() != margin) _empty->setContentsMargins(0, margin, 0, margin);
        return false;
    }
    if (watched == _view && event->type() == QEvent::KeyPress) {
        // Keyboard users reach the row buttons through Delete, "V", "S", "J",
        // "C" (the camera) and Enter (the picture).
        const auto* key = static_cast<QKeyEvent*>(event);
        const int row = _view->currentIndex().row();
        if (row >= 0 && key->key() == Qt::Key_Delete) {
            request_delete(row);
            return true;
        }
        if (row >= 0 && key->key() == Qt::Key_V && _model->row(row).typed_text) {
            request_mark_variable(row);
            return true;
        }
        if (row >= 0 && key->key() == Qt::Key_S && _model->row(row).can_be_secret) {
            request_mark_secret(row);
            return true;
        }
        if (row >= 0 && key->key() == Qt::Key_J && _model->row(row).can_join) {
            request_join(row);
            return true;
        }
        const bool picture = row >= 0 && !_model->row(row).screenshot_path.isEmpty();
        if (picture && key->key() == Qt::Key_C && key->modifiers() == Qt::NoModifier) {
            request_toggle_screenshot(row);
            return true;
        }
        if (picture && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            request_view_screenshot(row);
            return true;
        }
        return false;
    }
    if (watched != _view->viewport()) return false;
    switch (event->type()) {
        case QEvent::MouseMove:
            _delegate->set_hover_point(static_cast<QMouseEvent*>(event)->position().toPoint());
            _view->viewport()->update();
            return false;
        case QEvent::Leave:
            _delegate->set_hover_point({});
            _view->viewport()->update();
            return false;
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint pos = mouse->position().toPoint();
            const QModelIndex index = _view->indexAt(pos);
            if (!index.isValid() || mouse->button() != Qt::LeftButton) return false;
            const RowGeometry g = ActionRowDelegate::geometry(_view->visualRect(index));
            const ActionRowData& row_data = _model->row(index.row());
            const bool on_camera = !row_data.screenshot_path.isEmpty() && g.send_toggle.contains(pos);
            // A double click on the picture (not its camera) opens it large.
            if (event->type() == QEvent::MouseButtonDblClick) {
                if (!g.thumbnail_frame.contains(pos) || on_camera) return on_camera;
                request_view_screenshot(index.row());
                return true;
            }
            const bool on_delete = g.delete_button.contains(pos);
            const bool on_variable = row_data.typed_text && g.variable_button.contains(pos);
            const bool on_secret = row_data.can_be_secret && g.secret_button.contains(pos);
            const bool on_join = row_data.can_join && g.join_button.contains(pos);
            if (!on_camera && !on_delete && !on_variable && !on_secret && !on_join) return false;
            // A button takes its click on release; nothing of the row is used
            // after the request, which may rebuild the list.
            if (event->type() == QEvent::MouseButtonRelease) {
                const int row = index.row();
                if (on_camera)
                    request_toggle_screenshot(row);
                else if (on_delete)
                    request_delete(row);
                else if (on_secret)
                    request_mark_secret(row);
                else if (on_join)
                    request_join(row);
                else
                    request_mark_variable(row);
            }
            return true;
        }
        default: return false;
    }
}

}  // namespace ombrix::ui
