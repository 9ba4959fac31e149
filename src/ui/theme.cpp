#include "ui/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFocusFrame>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "ui/accessible_names.h"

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

// Looks for what the palette cannot express; every widget picks a block by
// its "look". "@NAME" stands for the colour of that name in theme.h.
constexpr const char* kStyleSheetTemplate = R"(
QWidget#mainWindow { background: @BG_COLOR; }
QFrame[look="header"] { background: @SURFACE_COLOR; border: none; border-radius: 0px; }
QFrame[look="card"] { background: @SURFACE_COLOR; border: none; border-radius: 8px; }
QDialog[look="dialog"], QFrame[look="dialog"] { background: @SURFACE_COLOR; }
QFrame[look="progress"] { background: @ACCENT_COLOR; border: 1px solid @PRIMARY_COLOR; border-radius: 10px; }
QFrame[look="separator"] { background: @ACCENT_COLOR; border: none; }
QWidget[look="transparent"] { background: transparent; }
QSplitter[look="split"]::handle { background: transparent; }
QSplitter[look="split"]::handle:hover { background: @HOVER_COLOR; border-radius: 4px; }

QPushButton { border: none; border-radius: 6px; padding: 0px 2px; }
QPushButton[look="icon"] { background: transparent; color: @TEXT_SECONDARY; }
QPushButton[look="icon"]:hover { background: @HOVER_COLOR; }
QPushButton[look="danger"] { background: @DANGER_COLOR; color: @ON_COLOR_TEXT; }
QPushButton[look="danger"]:hover { background: @DANGER_HOVER_COLOR; }
QPushButton[look="primary"] { background: @PRIMARY_COLOR; color: @ON_COLOR_TEXT; }
QPushButton[look="primary"]:hover { background: @PRIMARY_HOVER_COLOR; }
QPushButton[look="muted"] { background: @MUTED_BUTTON_COLOR; color: @DISABLED_TEXT_COLOR; }
QPushButton[look="muted"]:hover { background: @MUTED_BUTTON_COLOR; }
QPushButton[look="accent"] { background: @ACCENT_COLOR; color: @TEXT_PRIMARY; }
QPushButton[look="accent"]:hover { background: @ACCENT_HOVER_COLOR; }
QPushButton[look="secondary"] { background: transparent; border: 1px solid @TEXT_MUTED; color: @LABEL_COLOR; }
QPushButton[look="secondary"]:hover { background: @HOVER_COLOR; }
QPushButton[look="link"] { background: transparent; color: @ELEMENT_TEXT_COLOR; text-align: left; padding: 0px 2px; }
QPushButton[look="link"]:hover { background: @HOVER_COLOR; }

QLineEdit[look="entry"] {
    background: @ACCENT_COLOR; border: 1px solid @PRIMARY_COLOR; border-radius: 6px; color: @TEXT_PRIMARY; padding: 0px 8px;
    lineedit-password-character: 8226;
}

QComboBox[look="menu"] {
    background: @ACCENT_COLOR; border: none; border-radius: 6px; color: @TEXT_PRIMARY; padding: 0px 10px;
}
QComboBox[look="menu"]::drop-down {
    background: @PRIMARY_COLOR; width: 28px; border: none;
    border-top-right-radius: 6px; border-bottom-right-radius: 6px;
}
QComboBox[look="menu"]::drop-down:hover { background: @PRIMARY_HOVER_COLOR; }
QComboBox[look="menu"]::down-arrow { image: url(:/theme/arrow-down.png); width: 12px; height: 8px; }
QComboBox[look="menu"] QAbstractItemView {
    background: @MENU_POPUP_COLOR; color: @TEXT_PRIMARY; selection-background-color: @ACCENT_COLOR; border: none;
}

QCheckBox[look="check"] { color: @CHECK_TEXT_COLOR; spacing: 8px; }
QCheckBox[look="check"]::indicator {
    width: 16px; height: 16px; border: 1px solid @PRIMARY_COLOR; border-radius: 4px; background: @ACCENT_COLOR;
}
QCheckBox[look="check"]::indicator:hover { background: @ACCENT_HOVER_COLOR; }
QCheckBox[look="check"]::indicator:checked { background: @ACCENT_COLOR; image: url(:/theme/check.png); }

QListView[look="actions"] {
    background: @LIST_BACKGROUND_COLOR; border: none; border-radius: 8px;
}
QWidget[look="actions-empty"] { background: @LIST_BACKGROUND_COLOR; border-radius: 8px; }
QScrollBar:vertical { background: transparent; width: 12px; margin: 4px 2px; }
QScrollBar::handle:vertical { background: @ACCENT_COLOR; border-radius: 4px; min-height: 24px; }
QScrollBar::handle:vertical:hover { background: @PRIMARY_COLOR; }
QScrollBar:horizontal { background: transparent; height: 12px; margin: 2px 4px; }
QScrollBar::handle:horizontal { background: @ACCENT_COLOR; border-radius: 4px; min-width: 24px; }
QScrollBar::handle:horizontal:hover { background: @PRIMARY_COLOR; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }

QPlainTextEdit[look="script"] {
    background: @SCRIPT_BACKGROUND_COLOR; color: @SCRIPT_TEXT_COLOR; border: 1px solid @SURFACE_COLOR; border-radius: 8px; padding: 4px;
}

QListWidget[look="pictures"] {
    background: @LIST_BACKGROUND_COLOR; color: @TEXT_SECONDARY; border: none; border-radius: 8px;
}

QProgressBar[look="progress"] { background: @PROGRESS_TRACK_COLOR; border: none; border-radius: 3px; }
QProgressBar[look="progress"]::chunk { background: @PRIMARY_COLOR; border-radius: 3px; }

QWidget[look="overlay"] { background: @SURFACE_COLOR; }
QFrame[look="overlay-title"] { background: @OVERLAY_TITLE_COLOR; border: none; border-radius: 0px; }
QScrollArea[look="overlay-list"] { background: @OVERLAY_LIST_COLOR; border: none; border-radius: 6px; }
QPushButton[look="overlay-pause"] { background: @WARNING_COLOR; color: @SURFACE_COLOR; }
QPushButton[look="overlay-pause"]:hover { background: @PAUSE_HOVER_COLOR; }
QPushButton[look="overlay-wait"] { background: @PRIMARY_COLOR; color: @ON_COLOR_TEXT; }
QPushButton[look="overlay-wait"]:hover { background: @PRIMARY_HOVER_COLOR; }
QPushButton[look="overlay-stop"] { background: @DANGER_COLOR; color: @ON_COLOR_TEXT; }
QPushButton[look="overlay-stop"]:hover { background: @DANGER_HOVER_COLOR; }
)";

struct NamedColor {
    const char* name;
    const char* value;
};

#define OMBRIX_COLOR(name) \
    NamedColor {           \
#name, name        \
    }
constexpr NamedColor kSheetColors[] = {
    OMBRIX_COLOR(BG_COLOR),
    OMBRIX_COLOR(SURFACE_COLOR),
    OMBRIX_COLOR(ACCENT_COLOR),
    OMBRIX_COLOR(PRIMARY_COLOR),
    OMBRIX_COLOR(DANGER_COLOR),
    OMBRIX_COLOR(TEXT_PRIMARY),
    OMBRIX_COLOR(TEXT_SECONDARY),
    OMBRIX_COLOR(TEXT_MUTED),
    OMBRIX_COLOR(LABEL_COLOR),
    OMBRIX_COLOR(WARNING_COLOR),
    OMBRIX_COLOR(ELEMENT_TEXT_COLOR),
    OMBRIX_COLOR(SCRIPT_TEXT_COLOR),
    OMBRIX_COLOR(ON_COLOR_TEXT),
    OMBRIX_COLOR(HOVER_COLOR),
    OMBRIX_COLOR(PRIMARY_HOVER_COLOR),
    OMBRIX_COLOR(DANGER_HOVER_COLOR),
    OMBRIX_COLOR(ACCENT_HOVER_COLOR),
    OMBRIX_COLOR(MUTED_BUTTON_COLOR),
    OMBRIX_COLOR(DISABLED_TEXT_COLOR),
    OMBRIX_COLOR(CHECK_TEXT_COLOR),
    OMBRIX_COLOR(MENU_POPUP_COLOR),
    OMBRIX_COLOR(LIST_BACKGROUND_COLOR),
    OMBRIX_COLOR(SCRIPT_BACKGROUND_COLOR),
    OMBRIX_COLOR(PROGRESS_TRACK_COLOR),
    OMBRIX_COLOR(OVERLAY_TITLE_COLOR),
    OMBRIX_COLOR(OVERLAY_LIST_COLOR),
    OMBRIX_COLOR(PAUSE_HOVER_COLOR),
};
#undef OMBRIX_COLOR

QPalette dark_palette() {
    QPalette p;
    const QColor window(BG_COLOR), surface(SURFACE_COLOR), text(TEXT_PRIMARY), blue(PRIMARY_COLOR);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor(FIELD_BASE_COLOR));
    p.setColor(QPalette::AlternateBase, surface);
    p.setColor(QPalette::ToolTipBase, surface);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(PLACEHOLDER_COLOR));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, surface);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(DANGER_COLOR));
    p.setColor(QPalette::Link, blue);
    p.setColor(QPalette::Highlight, blue);
    p.setColor(QPalette::HighlightedText, QColor(ON_COLOR_TEXT));
    p.setColor(QPalette::Light, QColor(HOVER_COLOR));
    p.setColor(QPalette::Midlight, QColor(BEVEL_MIDLIGHT_COLOR));
    p.setColor(QPalette::Mid, QColor(BEVEL_MID_COLOR));
    p.setColor(QPalette::Dark, QColor(SCRIPT_BACKGROUND_COLOR));
    p.setColor(QPalette::Shadow, QColor(SHADOW_COLOR));
    const QColor disabled(DISABLED_TEXT_COLOR);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    p.setColor(QPalette::Disabled, QPalette::Text, disabled);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    return p;
}

}  // namespace

QString font_family(FontRole role) {
    if (role == FontRole::Default) return QApplication::font().family();
    const QStringList installed = QFontDatabase::families();
    // OMBRIX_UI_FONT names the text family to use instead, when installed
    // (the widget tests measure the window's texts in several families).
    if (role == FontRole::Ui) {
        const QString chosen = qEnvironmentVariable("OMBRIX_UI_FONT");
        if (!chosen.isEmpty() && installed.contains(chosen, Qt::CaseInsensitive)) return chosen;
    }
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

QString style_sheet() {
    // Longest names first, so that no name is taken for the start of a
    // longer one.
    std::vector<NamedColor> colors(std::begin(kSheetColors), std::end(kSheetColors));
    std::sort(colors.begin(), colors.end(),
              [](const NamedColor& a, const NamedColor& b) { return std::strlen(a.name) > std::strlen(b.name); });
    QString sheet = QString::fromUtf8(kStyleSheetTemplate);
    for (const NamedColor& color : colors)
        sheet.replace(QLatin1Char('@') + QLatin1String(color.name), QLatin1String(color.value));
    return sheet;
}

namespace {

// A 2 px frame just outside the control that has the keyboard's focus
// while the keyboard is in use: drawn beside the control, so no size or
// layout changes with the focus; it follows the control as it moves and
// hides with it.
class FocusRing : public QFocusFrame {
public:
    using QFocusFrame::QFocusFrame;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(FOCUS_RING_COLOR), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
};

// The keyboard's aids, in one application-wide filter (every event of every
// object passes it, on the UI thread):
// - Enter presses the push button that has the keyboard focus, as Space
//   does, in every window; without it Enter went to a dialog's default
//   button, or nowhere.
// - The focus frame follows the keyboard's focus while the keyboard is in
//   use: as on Windows, the frames show once the keyboard is used to move
//   (Tab, a shortcut) and stop at the next click; a window that opens or
//   comes back keeps whichever way was last.
class KeyboardAids : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress: return press_focused_button(watched, static_cast<QKeyEvent*>(event));
            case QEvent::FocusIn: follow_focus(watched, static_cast<QFocusEvent*>(event)->reason()); return false;
            default: return false;
        }
    }

private:
    static bool press_focused_button(QObject* watched, const QKeyEvent* key) {
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || key->isAutoRepeat()) return false;
        auto* button = qobject_cast<QPushButton*>(watched);
        if (!button || !button->hasFocus() || !button->isEnabled() || !button->isVisible()) return false;
        button->click();
        return true;
    }

    void follow_focus(QObject* watched, Qt::FocusReason reason) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->isWindow() || qobject_cast<QFocusFrame*>(widget)) return;
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
            _keyboard = true;
        if (reason == Qt::MouseFocusReason) _keyboard = false;
        const bool framed = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
                            qobject_cast<QComboBox*>(widget) || widget->property(KEYBOARD_FRAME_PROPERTY).toBool();
        if (!framed || !_keyboard || reason == Qt::PopupFocusReason) {
            if (_ring) _ring->setWidget(nullptr);
            return;
        }
        if (!_ring) {
            _ring = new FocusRing(widget->window());
            _ring->setObjectName(QStringLiteral("focusRing"));
        }
        _ring->setWidget(widget);
        _ring->show();
    }

    QPointer<FocusRing> _ring;
    bool _keyboard = false;
};

}  // namespace

void apply_theme(QApplication& app) {
    if (!app.property("_ombrix_enter_presses").toBool()) {
        app.installEventFilter(new KeyboardAids(&app));
        app.setProperty("_ombrix_enter_presses", true);
    }
    install_accessible_names();
    init_theme_resources();
    app.setStyle(QStyleFactory::create("Fusion"));
    app.setPalette(dark_palette());
    app.setStyleSheet(style_sheet());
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
    int x = m.x() + floor_half(m.width() - size.width());
    int y = m.y() + floor_half(m.height() - size.height());
    // A master partly off the screen would take the dialog with it: the
    // dialog stays inside the screen's available area where it fits, and
    // its title bar (its top left) is never outside it.
    if (const QScreen* screen = master->screen()) {
        const QRect area = screen->availableGeometry();
        if (size.width() <= area.width()) x = std::min(x, area.right() + 1 - size.width());
        if (size.height() <= area.height()) y = std::min(y, area.bottom() + 1 - size.height());
        x = std::max(x, area.left());
        y = std::max(y, area.top());
    }
    dialog->move(x, y);
}

QSize fit_on_screen(const QWidget* widget, QSize preferred) {
    const QScreen* screen = widget ? widget->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return preferred;
    constexpr int frame_width = 16, frame_height = 48;
    const QSize room = screen->availableGeometry().size() - QSize(frame_width, frame_height);
    return preferred.boundedTo(room.expandedTo(QSize(200, 150)));
}

void fix_size_on_screen(QWidget* dialog, QSize preferred) {
    if (QLayout* layout = dialog->layout()) {
        layout->activate();
        preferred = preferred.expandedTo(layout->sizeHint());
    }
    dialog->setFixedSize(fit_on_screen(dialog, preferred));
}

QTimer* label_restorer(QPushButton* button, int ms) {
    auto* timer = new QTimer(button);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(ms);
    QObject::connect(timer, &QTimer::timeout, button, [button, label = button->text()] { button->setText(label); });
    return timer;
}

void confirm_on_button(QPushButton* button, QTimer* restorer, const QString& text) {
    button->setText(text);
    restorer->start();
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
