#pragma once

// The review list of the main window: a header with the number of actions
// and one row per action of the recording it was given. It reports what the
// user asks for (delete an action, name a typed text as a variable) through
// callbacks; the owner changes the recording and calls set_actions again.
// Without a delete callback the list removes the action itself.

#include <QFrame>
#include <QPointer>
#include <functional>
#include <string>

#include "models/recording.h"

class QLabel;
class QListView;
class QStackedWidget;

namespace ombrix::ui {

class ActionListModel;
class ActionRowDelegate;
class ThumbnailCache;

class ActionListWidget : public QFrame {
    Q_OBJECT

public:
    using DeleteCallback = std::function<void(int index)>;
    // `join`: the user chose to name the joined run of typing around the row.
    using VariableCallback = std::function<void(int index, const std::string& name, bool join)>;

    explicit ActionListWidget(DeleteCallback on_delete = {}, VariableCallback on_variable_change = {},
                              QWidget* parent = nullptr);
    ~ActionListWidget() override;

    // Shows the actions of `recording` (null: none), all rows rebuilt; the
    // current row stays where it was (the last row when the list got
    // shorter). The list keeps the pointer: the owner keeps the recording
    // alive while it is shown.
    void set_actions(Recording* recording);
    // Makes `row` the current row (the last one past the end; none below 0).
    void select_row(int row);

    // What the rows ask for; an index outside the list is ignored.
    void request_delete(int index);
    void request_mark_variable(int index);
    // The row's typed text becomes a secret, through the owner's callback.
    void request_mark_secret(int index);
    void set_secret_callback(std::function<void(int index)> on_mark_secret) {
        _on_mark_secret = std::move(on_mark_secret);
    }
    // The row's run of typing becomes one typed text, through the owner.
    void request_join(int index);
    void set_join_callback(std::function<void(int index)> on_join) { _on_join = std::move(on_join); }

    // The row's picture: the camera toggle (C) and the large view (Enter, a
    // double click on the thumbnail), through the owner.
    void request_toggle_screenshot(int index);
    void request_view_screenshot(int index);
    void set_screenshot_callbacks(std::function<void(int index)> on_toggle, std::function<void(int index)> on_view) {
        _on_toggle_screenshot = std::move(on_toggle);
        _on_view_screenshot = std::move(on_view);
    }

    int row_count() const;
    QString count_text() const;
    bool showing_empty_text() const;
    QListView* view() const { return _view; }
    ActionListModel& model() const { return *_model; }
    ThumbnailCache& thumbnails() const { return *_thumbnails; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();

    DeleteCallback _on_delete;
    VariableCallback _on_variable_change;
    std::function<void(int index)> _on_mark_secret;
    std::function<void(int index)> _on_join;
    std::function<void(int index)> _on_toggle_screenshot;
    std::function<void(int index)> _on_view_screenshot;
    Recording* _recording = nullptr;
    QLabel* _count = nullptr;
    QStackedWidget* _stack = nullptr;
    QLabel* _empty = nullptr;
    QListView* _view = nullptr;
    ThumbnailCache* _thumbnails = nullptr;
    ActionListModel* _model = nullptr;
    ActionRowDelegate* _delegate = nullptr;
};

}  // namespace ombrix::ui
