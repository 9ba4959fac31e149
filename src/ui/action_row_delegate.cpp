#include "ui/action_row_delegate.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/action_list_model.h"
#include "ui/theme.h"
#include "ui/thumbnail_cache.h"

namespace ombrix::ui {
namespace {

void fill_rounded(QPainter& p, const QRect& rect, int radius, const QColor& color) {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), radius, radius);
    p.fillPath(path, color);
}

// A text too wide for its button is elided: a variable's name in the
// middle, so that SENHA and SENHA_2 stay apart ("$  SEN…A_2"); the row's
// tooltip and accessible description hold it whole.
void draw_button(QPainter& p, const QRect& rect, const QString& text, const QFont& font, const QColor& background,
                 const QColor& foreground, Qt::TextElideMode elide = Qt::ElideRight) {
    fill_rounded(p, rect, 4, background);
    p.setFont(font);
    p.setPen(foreground);
    p.drawText(rect, Qt::AlignCenter, p.fontMetrics().elidedText(text, elide, rect.width() - 6));
}

// A camera, struck through when the picture stays here.
void draw_camera(QPainter& p, const QRect& box, bool on, bool hover) {
    fill_rounded(p, box, 3, QColor(hover ? VARIABLE_BUTTON_HOVER_COLOR : THUMBNAIL_FRAME_COLOR));
    const QColor ink(on ? TEXT_PRIMARY : DANGER_COLOR);
    const QRectF body(box.left() + 5, box.top() + 5, box.width() - 10, box.height() - 8);
    p.setPen(QPen(ink, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(body, 1.5, 1.5);
    p.drawRect(QRectF(body.center().x() - 2.5, body.top() - 2, 5, 2));
    p.drawEllipse(body.center(), body.height() / 3.2, body.height() / 3.2);
    if (!on) {
        p.setPen(QPen(ink, 1.8));
        p.drawLine(QPointF(box.left() + 4, box.bottom() - 2), QPointF(box.right() - 3, box.top() + 3));
    }
}

// Draws `text` wrapped at the column's width from `top`, never below
// `bottom`; returns where the next line starts.
int draw_wrapped(QPainter& p, const QRect& column, int top, int bottom, const QString& text, const QFont& font,
                 const QColor& color) {
    if (top >= bottom) return top;
    p.setFont(font);
    p.setPen(color);
    const QRect box(column.left(), top, column.width(), bottom - top);
    const QRect used = p.fontMetrics().boundingRect(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    return top + used.height();
}

}  // namespace

ActionRowDelegate::ActionRowDelegate(ThumbnailCache& thumbnails, QObject* parent)
    : QStyledItemDelegate(parent), _thumbnails(thumbnails) {}

RowGeometry ActionRowDelegate::geometry(const QRect& item) {
    RowGeometry g;
    g.row = QRect(item.left() + ROW_INSET, item.top() + ROW_GAP, item.width() - 2 * ROW_INSET, ROW_HEIGHT);
    g.thumbnail_frame = QRect(g.row.left() + 6, g.row.top() + 6, 88, 60);
    g.thumbnail = QRect(g.thumbnail_frame.left() + 4, g.thumbnail_frame.top() + 2, 80, 56);
    const QRect buttons(g.row.right() - 6 - 100 + 1, g.row.top() + 6, 100, ROW_HEIGHT - 12);
    g.delete_button = QRect(buttons.right() - 30 + 1, buttons.top() + 2, 30, 26);
    g.secret_button = QRect(g.delete_button.left() - 4 - 62, g.delete_button.top(), 62, 26);
    g.variable_button = QRect(buttons.right() - 60 + 1, g.delete_button.bottom() + 1 + 2 + 2, 60, 24);
    g.join_button = QRect(g.variable_button.left() - 4 - 62, g.variable_button.top(), 62, 24);
    g.send_toggle = QRect(g.thumbnail_frame.right() + 1 - 24, g.thumbnail_frame.bottom() + 1 - 18, 24, 18);
    const int info_left = g.thumbnail_frame.right() + 1 + 8;
    g.info = QRect(info_left, g.row.top() + 6, std::max(0, buttons.left() - 4 - info_left), ROW_HEIGHT - 12);
    return g;
}

QSize ActionRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), ROW_HEIGHT + 2 * ROW_GAP};
}

void ActionRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const ActionListModel*>(index.model());
    if (!model) return;
    const ActionRowData& data = model->row(index.row());
    const RowGeometry g = geometry(option.rect);
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(g.row);

    fill_rounded(p, g.row, 6, QColor(ROW_COLOR));
    if (option.state & QStyle::State_HasFocus) {
        p.setPen(QPen(QColor(PRIMARY_COLOR), 1));
        p.drawRoundedRect(QRectF(g.row).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }

    fill_rounded(p, g.thumbnail_frame, 4, QColor(THUMBNAIL_FRAME_COLOR));
    const ThumbnailCache::Lookup thumb = _thumbnails.lookup(data.screenshot_path);
    if (thumb.state == ThumbnailCache::State::Ready) {
        p.drawImage(g.thumbnail, thumb.image);
        // A picture kept from the model is dimmed.
        if (!data.send_screenshot) p.fillRect(g.thumbnail, QColor(0, 0, 0, 150));
    } else {
        p.setFont(ui_font(FontRole::Ui, 22));
        p.setPen(QColor(THUMBNAIL_EMPTY_COLOR));
        p.drawText(g.thumbnail_frame, Qt::AlignCenter, QStringLiteral("IMG"));
    }

    if (!data.screenshot_path.isEmpty()) draw_camera(p, g.send_toggle, data.send_screenshot, hovered(g.send_toggle));

    static const QFont description_font = ui_font(FontRole::Ui, 12, true);
    static const QFont small_font = ui_font(FontRole::Ui, 10);
    QRect column = g.info;
    column.setWidth(std::min(column.width(), WRAP_WIDTH));
    const int bottom = g.info.bottom() + 1;
    int top = draw_wrapped(p, column, column.top(), bottom, data.description, description_font, QColor(TEXT_PRIMARY));
    if (!data.element_line.isEmpty()) {
        QRect element_column = column;
        if (const QString mark = locator_mark_text(data.locator_mark); !mark.isEmpty()) {
            static const QFont mark_font = ui_font(FontRole::Ui, 10, true);
            p.setFont(mark_font);
            p.setPen(QColor(data.locator_mark == LocatorMark::Unique ? SUCCESS_COLOR : WARNING_COLOR));
            p.drawText(QRect(column.left(), top, 14, p.fontMetrics().height()), Qt::AlignLeft | Qt::AlignTop, mark);
            element_column.setLeft(column.left() + 16);
        }
        top = draw_wrapped(p, element_column, top, bottom, data.element_line, small_font, QColor(ELEMENT_TEXT_COLOR));
    }
    if (!data.window_line.isEmpty())
        draw_wrapped(p, column, top, bottom, data.window_line, small_font, QColor(TEXT_MUTED));

    static const QFont delete_font = ui_font(FontRole::Ui, 14);
    draw_button(p, g.delete_button, QStringLiteral("X"), delete_font,
                QColor(hovered(g.delete_button) ? DELETE_BUTTON_HOVER_COLOR : DELETE_BUTTON_COLOR),
                QColor(DANGER_COLOR));
    if (data.can_be_secret) {
        // Where the field could not be checked, the button stands out.
        static const QFont secret_font = ui_font(FontRole::Ui, 10, true);
        const QColor background = hovered(g.secret_button) ? QColor(VARIABLE_BUTTON_HOVER_COLOR)
                                  : data.unverified        ? QColor(VARIABLE_BUTTON_MARKED_COLOR)
                                                           : QColor(VARIABLE_BUTTON_COLOR);
        draw_button(p, g.secret_button, QStringLiteral("Senha"), secret_font, background,
                    QColor(data.unverified ? WARNING_COLOR : TEXT_MUTED));
    }
    if (data.can_join) {
        static const QFont join_font = ui_font(FontRole::Ui, 10, true);
        draw_button(p, g.join_button, QStringLiteral("Juntar"), join_font,
                    QColor(hovered(g.join_button) ? VARIABLE_BUTTON_HOVER_COLOR : VARIABLE_BUTTON_COLOR),
                    QColor(TEXT_MUTED));
    }
    if (data.typed_text) {
        static const QFont variable_font = ui_font(FontRole::Ui, 10, true);
        const QColor background = hovered(g.variable_button) ? QColor(VARIABLE_BUTTON_HOVER_COLOR)
                                  : data.is_variable         ? QColor(VARIABLE_BUTTON_MARKED_COLOR)
                                                             : QColor(VARIABLE_BUTTON_COLOR);
        draw_button(p, g.variable_button, variable_button_text(data), variable_font, background,
                    QColor(data.is_variable ? WARNING_COLOR : TEXT_MUTED), Qt::ElideMiddle);
    }
    p.restore();
}

}  // namespace ombrix::ui
