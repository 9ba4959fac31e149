#pragma once

// Draws one action row: the thumbnail frame, the description, element and
// window lines, the delete button and, for typed text, the variable button
// and (while the text is in clear) the password button.
// Every row is 72 high whatever its texts; the buttons react to the pointer.

#include <QPoint>
#include <QRect>
#include <QStyledItemDelegate>

namespace ombrix::ui {

class ThumbnailCache;

// Where the parts of a row lie inside the list item's rectangle.
struct RowGeometry {
    QRect row;              // the visible row, 72 high
    QRect thumbnail_frame;  // 88 x 60
    QRect thumbnail;        // 80 x 56, centred in the frame
    QRect info;             // the text column
    QRect delete_button;    // 30 x 26
    QRect variable_button;  // 60 x 24 (typed text only)
    QRect secret_button;    // 62 x 26, left of the delete button (typed text in clear only)
    QRect join_button;      // 62 x 24, left of the variable button (typing with a neighbour only)
    QRect send_toggle;      // 24 x 18, the camera in the thumbnail's corner (rows with a picture)
};

class ActionRowDelegate : public QStyledItemDelegate {
public:
    static constexpr int ROW_HEIGHT = 72;
    static constexpr int ROW_GAP = 2;       // above and below each row
    static constexpr int ROW_INSET = 4;     // left and right of each row
    static constexpr int WRAP_WIDTH = 350;  // the texts wrap here

    ActionRowDelegate(ThumbnailCache& thumbnails, QObject* parent = nullptr);

    static RowGeometry geometry(const QRect& item);

    // The pointer's place in the viewport, for the hover colours; a null
    // point when it is outside.
    void set_hover_point(QPoint point) { _hover = point; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    bool hovered(const QRect& rect) const { return !_hover.isNull() && rect.contains(_hover); }

    ThumbnailCache& _thumbnails;
    QPoint _hover;
};

}  // namespace ombrix::ui
