#pragma once

// The rows of the action list: one per action of the recording it was given,
// with the texts each row shows, taken when the list is rebuilt.

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>
#include <vector>

#include "models/recording.h"

namespace ombrix::ui {

// How far the element's locators were verified when it was recorded.
enum class LocatorMark {
    None,        // no locators were looked for (an older recording)
    Unique,      // its best locator found exactly this element
    Unverified,  // none could be verified
};

// What one row shows.
struct ActionRowData {
    QString description;   // "{label} {text}"
    QString element_line;  // empty: no element line
    LocatorMark locator_mark = LocatorMark::None;
    QString locator_note;         // the verified locator, or why there is none
    QString window_line;          // empty: no window line
    QString screenshot_path;      // empty: no picture, no camera toggle
    bool send_screenshot = true;  // the camera toggle: the picture goes to the model
    int covered_areas = 0;        // rectangles covered on the copy sent
    bool typed_text = false;      // has the variable button
    bool can_be_secret = false;   // typed text in clear: has the password button
    bool unverified = false;      // typed where the field could not be checked
    bool can_join = false;        // a piece of typing with a neighbour: has the join button
    bool is_variable = false;
    QString variable_name;
};

ActionRowData describe_action_row(const RecordedAction& action);

// "ButtonControl | \"OK\" | id:ok": the element's non-empty pieces.
QString element_line(const ElementInfo& element);

// The mark drawn before the element line: a check for a unique locator, a
// warning sign for none; empty without a mark.
QString locator_mark_text(LocatorMark mark);

// What the row says of its picture: "Enviar captura: sim" and the covered
// areas; empty without a picture.
QString screenshot_state_text(const ActionRowData& row);

// The variable button's text: "Var", or "$  {name}" for a variable.
QString variable_button_text(const ActionRowData& row);

class ActionListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { RowDataRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    // Rebuilds every row from the actions of `recording` (null: none).
    void rebuild(const Recording* recording);
    const ActionRowData& row(int index) const { return _rows[static_cast<std::size_t>(index)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Tells the view that the rows showing `path` have a new thumbnail.
    void thumbnail_changed(const QString& path);

private:
    std::vector<ActionRowData> _rows;
    QHash<QString, QList<int>> _rows_by_path;
};

}  // namespace ombrix::ui
