#include "ui/theme.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QLayout>
#include <QPalette>
#include <QPointer>
#include <QStringList>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QVariant>
#include <QWidget>

// The style sheet's pictures live in a resource of this static library,
// which has to be registered by hand.
static void init_theme_resources() {
    Q_INIT_RESOURCE(theme);
}

namespace ombrix::ui {
namespace {

// Candidates in order of preference: the Windows family first, then the
// nearest families of a Linux desktop.
QStringList candidates(FontRole role) {
    switch (role) {
        case FontRole::Ui: return {"Segoe UI", "Noto Sans", "DejaVu Sans", "Liberation Sans"};
        case FontRole::Symbol: return {"Segoe UI Symbol", "DejaVu Sans", "Symbola", "Noto Sans Symbols 2"};
        case FontRole::Mono: return {"Consolas", "DejaVu Sans Mono", "Noto Sans Mono", "Liberation Mono"};
        case FontRole::Default: break;
    }
    return {};
}

// Looks for what the palette cannot express. Colours named here are the
// window's fixed colours; every widget picks a block by its "look".
constexpr const char* kStyleSheet = R"(
QWidget#mainWindow { background: #12121e; }
QFrame[look="header"] { background: #1a1a2e; border: none; border-radius: 0px; }
QFrame[look="card"] { background: #1a1a2e; border: none; border-radius: 8px; }
QDialog[look="dialog"], QFrame[look="dialog"] { background: #1a1a2e; }
QFrame[look="progress"] { background: #0f3460; border: 1px solid #3282b8; border-radius: 10px; }
QFrame[look="separator"] { background: #0f3460; border: none; }
QWidget[look="transparent"] { background: transparent; }

QPushButton { border: none; border-radius: 6px; padding: 0px 2px; }
QPushButton[look="icon"] { background: transparent; color: #8899aa; }
QPushButton[look="icon"]:hover { background: #2a2a3e; }
QPushButton[look="danger"] { background: #e94560; color: #ffffff; }
QPushButton[look="danger"]:hover { background: #c73650; }
QPushButton[look="primary"] { background: #3282b8; color: #ffffff; }
QPushButton[look="primary"]:hover { background: #2a6f9e; }
QPushButton[look="muted"] { background: #1a3a5a; color: #556677; }
QPushButton[look="muted"]:hover { background: #1a3a5a; }
QPushButton[look="accent"] { background: #0f3460; color: #e0e0e0; }
QPushButton[look="accent"]:hover { background: #1a4a7a; }
QPushButton[look="secondary"] { background: transparent; border: 1px solid #555566; color: #c0c0c0; }
QPushButton[look="secondary"]:hover { background: #2a2a3e; }
QPushButton[look="link"] { background: transparent; color: #6688aa; text-align: left; padding: 0px 2px; }
QPushButton[look="link"]:hover { background: #2a2a3e; }

QLineEdit[look="entry"] {
    background: #0f3460; border: 1px solid #3282b8; border-radius: 6px; color: #e0e0e0; padding: 0px 8px;
    lineedit-password-character: 8226;
}

QComboBox[look="menu"] {
    background: #0f3460; border: none; border-radius: 6px; color: #e0e0e0; padding: 0px 10px;
}
QComboBox[look="menu"]::drop-down {
    background: #3282b8; width: 28px; border: none;
    border-top-right-radius: 6px; border-bottom-right-radius: 6px;
}
QComboBox[look="menu"]::drop-down:hover { background: #2a6f9e; }
QComboBox[look="menu"]::down-arrow { image: url(:/theme/arrow-down.png); width: 12px; height: 8px; }
QComboBox[look="menu"] QAbstractItemView {
    background: #16213e; color: #e0e0e0; selection-background-color: #0f3460; border: none;
}

QCheckBox[look="check"] { color: #a0a0b0; spacing: 8px; }
QCheckBox[look="check"]::indicator {
    width: 16px; height: 16px; border: 1px solid #3282b8; border-radius: 4px; background: #0f3460;
}
QCheckBox[look="check"]::indicator:hover { background: #1a4a7a; }
QCheckBox[look="check"]::indicator:checked { background: #0f3460; image: url(:/theme/check.png); }

QListView[look="actions"] {
    background: #0d0d1a; border: none; border-radius: 8px;
}
QWidget[look="actions-empty"] { background: #0d0d1a; border-radius: 8px; }
QScrollBar:vertical { background: transparent; width: 12px; margin: 4px 2px; }
QScrollBar::handle:vertical { background: #0f3460; border-radius: 4px; min-height: 24px; }
QScrollBar::handle:vertical:hover { background: #3282b8; }
QScrollBar:horizontal { background: transparent; height: 12px; margin: 2px 4px; }
QScrollBar::handle:horizontal { background: #0f3460; border-radius: 4px; min-width: 24px; }
QScrollBar::handle:horizontal:hover { background: #3282b8; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }

QPlainTextEdit[look="script"] {
    background: #0a0a14; color: #d0d0d0; border: 1px solid #1a1a2e; border-radius: 8px; padding: 4px;
}

QProgressBar[look="progress"] { background: #111122; border: none; border-radius: 3px; }
QProgressBar[look="progress"]::chunk { background: #3282b8; border-radius: 3px; }

QWidget[look="overlay"] { background: #1a1a2e; }
QFrame[look="overlay-title"] { background: #16213e; border: none; border-radius: 0px; }
QScrollArea[look="overlay-list"] { background: #111122; border: none; border-radius: 6px; }
QPushButton[look="overlay-pause"] { background: #f0a500; color: #1a1a2e; }
QPushButton[look="overlay-pause"]:hover { background: #d49200; }
QPushButton[look="overlay-wait"] { background: #3282b8; color: #ffffff; }
QPushButton[look="overlay-wait"]:hover { background: #2a6f9e; }
QPushButton[look="overlay-stop"] { background: #e94560; color: #ffffff; }
QPushButton[look="overlay-stop"]:hover { background: #c73650; }
)";

QPalette dark_palette() {
    QPalette p;
    const QColor window(BG_COLOR), surface(SURFACE_COLOR), text(TEXT_PRIMARY), blue(PRIMARY_COLOR);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor("#0f1a2e"));
    p.setColor(QPalette::AlternateBase, surface);
    p.setColor(QPalette::ToolTipBase, surface);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor("#7a8a9a"));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, surface);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(DANGER_COLOR));
    p.setColor(QPalette::Link, blue);
    p.setColor(QPalette::Highlight, blue);
    p.setColor(QPalette::HighlightedText, QColor("#ffffff"));
    p.setColor(QPalette::Light, QColor("#2a2a3e"));
    p.setColor(QPalette::Midlight, QColor("#22223a"));
    p.setColor(QPalette::Mid, QColor("#16162a"));
    p.setColor(QPalette::Dark, QColor("#0a0a14"));
    p.setColor(QPalette::Shadow, QColor("#000000"));
    const QColor disabled("#556677");
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    p.setColor(QPalette::Disabled, QPalette::Text, disabled);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    return p;
}

}  // namespace

QString font_family(FontRole role) {
    if (role == FontRole::Default) return QApplication::font().family();
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : candidates(role))
        if (installed.contains(family, Qt::CaseInsensitive)) return family;
    return QApplication::font().family();
}

QFont ui_font(FontRole role, int point_size, bool bold) {
    static const QString families[] = {font_family(FontRole::Ui), font_family(FontRole::Symbol),
                                       font_family(FontRole::Mono)};
    QFont font = role == FontRole::Default ? QApplication::font() : QFont(families[static_cast<int>(role)]);
    if (role == FontRole::Symbol) {
        // Glyphs missing from the symbol family ("📂" in DejaVu Sans) come
        // from a monochrome symbol font, so they take the text colour like
        // Segoe UI Symbol's; a colour emoji font is the last resort.
        font.setFamilies({families[static_cast<int>(role)], "Symbola", "Noto Color Emoji"});
    }
    font.setPointSize(point_size);
    font.setBold(bold);
    return font;
}

void apply_theme(QApplication& app) {
    init_theme_resources();
    app.setStyle(QStyleFactory::create("Fusion"));
    app.setPalette(dark_palette());
    app.setStyleSheet(QString::fromUtf8(kStyleSheet));
}

void set_look(QWidget* widget, const char* look) {
    if (look_of(widget) == QLatin1String(look)) return;
    widget->setProperty("look", QString::fromLatin1(look));
    // The style sheet remembers a widget's font the first time it polishes
    // it and puts that font back at every later polish, undoing any
    // setFont() made in between (a widget given its look, then its font,
    // would fall back to the default font when shown). Forgetting it around
    // this polish makes the next polish remember the font the widget has
    // by then.
    constexpr const char* remembered_font = "_q_styleSheetWidgetFont";
    widget->setProperty(remembered_font, QVariant());
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->setProperty(remembered_font, QVariant());
    // Widgets that keep what the style said (a line edit its password
    // character) read it again on a style change, as after setStyle().
    QEvent changed(QEvent::StyleChange);
    QApplication::sendEvent(widget, &changed);
    widget->update();
}

QString look_of(const QWidget* widget) {
    return widget->property("look").toString();
}

void set_text_color(QWidget* widget, const QColor& color) {
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    p.setColor(QPalette::ButtonText, color);
    widget->setPalette(p);
}

QColor text_color(const QWidget* widget) {
    return widget->palette().color(QPalette::WindowText);
}

namespace {
int floor_half(int value) {
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}
}  // namespace

void center_over(QWidget* dialog, const QWidget* master) {
    if (!master) return;
    const QRect m = master->frameGeometry();
    const QSize size = dialog->frameGeometry().size();
    dialog->move(m.x() + floor_half(m.width() - size.width()), m.y() + floor_half(m.height() - size.height()));
}

void center_over_master_later(QWidget* dialog, QWidget* master) {
    QPointer<QWidget> d(dialog), m(master);
    QTimer::singleShot(10, dialog, [d, m] {
        if (!d || !m) return;
        if (d->layout()) d->layout()->activate();
        center_over(d, m);
    });
}

}  // namespace ombrix::ui
