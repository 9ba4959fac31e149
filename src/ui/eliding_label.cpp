#include "ui/eliding_label.h"

#include <QFontMetrics>
#include <QResizeEvent>

namespace ombrix::ui {

ElidingLabel::ElidingLabel(QWidget* parent) : QLabel(parent) {
    setProperty("elides", true);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidingLabel::set_full_text(const QString& text) {
    _full = text;
    _elide();
}

QSize ElidingLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

QSize ElidingLabel::sizeHint() const {
    return {0, QLabel::sizeHint().height()};
}

void ElidingLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    _elide();
}

void ElidingLabel::_elide() {
    const int room = contentsRect().width();
    setText(room > 0 ? fontMetrics().elidedText(_full, Qt::ElideMiddle, room) : _full);
}

}  // namespace ombrix::ui
