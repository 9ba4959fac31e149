#pragma once

// Finds texts that do not fit their widget with the font in use: a label,
// button or check box narrower (or lower) than its text needs. Widgets whose
// text is data and elides on purpose carry the property "elides" and are
// left out.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QLabel>
#include <QStyle>
#include <QWidget>
#include <string>
#include <vector>

namespace ombrix::ui::testing {

inline std::string describe_widget(const QWidget* w, const QString& text) {
    const QString name =
        w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    return name.toStdString() + " \"" + text.toStdString() + "\"";
}

// One line per text that is cut, in `root` and its visible children.
inline std::vector<std::string> cut_texts(QWidget* root) {
    std::vector<std::string> out;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        if (!w->isVisibleTo(root) || w->property("elides").toBool()) continue;
        QString text;
        int needed_width = 0, needed_height = 0;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            text = label->text();
            if (text.isEmpty()) continue;
            if (label->wordWrap()) {
                needed_height = label->heightForWidth(label->contentsRect().width()) + label->margin() * 2;
            } else {
                const QSize hint = label->sizeHint();
                needed_width = hint.width();
                needed_height = hint.height();
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            text = button->text();
            if (text.isEmpty()) continue;
            const QFontMetrics metrics = button->fontMetrics();
            // A check box's hint holds its indicator and spacing; a push
            // button's text has the style sheet's 2 px either side.
            needed_width =
                qobject_cast<QCheckBox*>(w) ? button->sizeHint().width() : metrics.horizontalAdvance(text) + 4;
            needed_height = metrics.height();
        } else {
            continue;
        }
        if (w->width() < needed_width || w->height() < needed_height)
            out.push_back(describe_widget(w, text) + ": needs " + std::to_string(needed_width) + "x" +
                          std::to_string(needed_height) + ", has " + std::to_string(w->width()) + "x" +
                          std::to_string(w->height()));
    }
    return out;
}

inline std::string describe_rect(const QRect& r) {
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+" +
           std::to_string(r.y());
}

// One line per visible control of `root` that reaches outside the widget
// it sits in: a button or field partly off its dialog cannot be used. A
// scroll area's content is larger than its view on purpose.
inline std::vector<std::string> outside_parents(QWidget* root) {
    std::vector<std::string> out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        QWidget* parent = w->parentWidget();
        // The focus frame is drawn just outside its control on purpose.
        if (!w->isVisibleTo(root) || !parent || w->isWindow() || w->objectName() == "focusRing") continue;
        if (auto* area = qobject_cast<QAbstractScrollArea*>(parent->parentWidget());
            area && area->viewport() == parent) {
            // Unless it cannot be scrolled sideways to.
            if (area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff && w->width() > parent->width())
                out.push_back(describe_widget(w, QString()) + " is " + std::to_string(w->width()) +
                              " wide in a view of " + std::to_string(parent->width()) +
                              " that does not scroll sideways");
            continue;
        }
        if (!parent->rect().contains(w->geometry()))
            out.push_back(describe_widget(w, QString()) + " at " + describe_rect(w->geometry()) + " outside " +
                          describe_widget(parent, QString()) + " of " + describe_rect(parent->rect()));
    }
    return out;
}

}  // namespace ombrix::ui::testing
