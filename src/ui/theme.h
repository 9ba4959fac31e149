#pragma once

// The window's look in one place: the colours and fonts every widget uses,
// the dark Fusion palette with blue accents, and the one style sheet for
// what a palette cannot say (corner radii, hover colours, borders). Widgets
// pick a look from the style sheet by name with set_look(); they never
// build style sheets of their own.

#include <QColor>
#include <QFont>
#include <QString>

class QApplication;
class QPushButton;
class QTimer;
class QWidget;

namespace ombrix::ui {

// The main window's colours; other widgets refer to them by these names.
inline constexpr const char* BG_COLOR = "#12121e";
inline constexpr const char* SURFACE_COLOR = "#1a1a2e";
inline constexpr const char* ACCENT_COLOR = "#0f3460";
inline constexpr const char* PRIMARY_COLOR = "#3282b8";
inline constexpr const char* DANGER_COLOR = "#e94560";
inline constexpr const char* TEXT_PRIMARY = "#e0e0e0";
inline constexpr const char* TEXT_SECONDARY = "#8899aa";
inline constexpr const char* TEXT_MUTED = "#555566";
inline constexpr const char* SUCCESS_COLOR = "#58d68d";
inline constexpr const char* WARNING_COLOR = "#f0a500";  // variables, unverified locators
inline constexpr const char* LABEL_COLOR = "#c0c0c0";    // field labels and list titles
inline constexpr const char* EMPTY_TEXT_COLOR = "#444455";

// Buttons, fields and surfaces of the style sheet and the palette.
inline constexpr const char* ON_COLOR_TEXT = "#ffffff";  // text on a coloured button
inline constexpr const char* HOVER_COLOR = "#2a2a3e";    // transparent buttons under the pointer
inline constexpr const char* PRIMARY_HOVER_COLOR = "#2a6f9e";
inline constexpr const char* DANGER_HOVER_COLOR = "#c73650";
inline constexpr const char* ACCENT_HOVER_COLOR = "#1a4a7a";
inline constexpr const char* MUTED_BUTTON_COLOR = "#1a3a5a";
inline constexpr const char* DISABLED_TEXT_COLOR = "#556677";
inline constexpr const char* CHECK_TEXT_COLOR = "#a0a0b0";
inline constexpr const char* PLACEHOLDER_COLOR = "#7a8a9a";
inline constexpr const char* MENU_POPUP_COLOR = "#16213e";
inline constexpr const char* LIST_BACKGROUND_COLOR = "#0d0d1a";
inline constexpr const char* SCRIPT_BACKGROUND_COLOR = "#0a0a14";
inline constexpr const char* PROGRESS_TRACK_COLOR = "#111122";
inline constexpr const char* FIELD_BASE_COLOR = "#0f1a2e";
inline constexpr const char* BEVEL_MIDLIGHT_COLOR = "#22223a";
inline constexpr const char* BEVEL_MID_COLOR = "#16162a";
inline constexpr const char* SHADOW_COLOR = "#000000";
// The 2 px frame around the control that has the keyboard's focus.
inline constexpr const char* FOCUS_RING_COLOR = "#7fc8ff";
// A widget with this property set gets the keyboard's focus frame too
// (buttons, fields and menus always do): an area that scrolls, say.
inline constexpr const char* KEYBOARD_FRAME_PROPERTY = "ombrixKeyboardFrame";

// The recording overlay.
inline constexpr const char* OVERLAY_TITLE_COLOR = "#16213e";
inline constexpr const char* OVERLAY_LIST_COLOR = "#111122";
inline constexpr const char* PAUSE_HOVER_COLOR = "#d49200";

// The action list's rows.
inline constexpr const char* ROW_COLOR = "#111122";
inline constexpr const char* THUMBNAIL_FRAME_COLOR = "#0a0a1a";
inline constexpr const char* THUMBNAIL_EMPTY_COLOR = "#333344";
inline constexpr const char* ELEMENT_TEXT_COLOR = "#6688aa";
inline constexpr const char* DELETE_BUTTON_COLOR = "#2a1520";
inline constexpr const char* DELETE_BUTTON_HOVER_COLOR = "#4a2030";
inline constexpr const char* VARIABLE_BUTTON_COLOR = "#1a2a3e";
inline constexpr const char* VARIABLE_BUTTON_HOVER_COLOR = "#2a3a4e";
inline constexpr const char* VARIABLE_BUTTON_MARKED_COLOR = "#2a2a10";

// The script's highlighting.
inline constexpr const char* SCRIPT_SECTION_COLOR = "#5dade2";
inline constexpr const char* SCRIPT_KEYWORD_COLOR = "#58d68d";
inline constexpr const char* SCRIPT_VARIABLE_COLOR = "#f0a500";
inline constexpr const char* SCRIPT_COMMENT_COLOR = "#666677";
inline constexpr const char* SCRIPT_TEXT_COLOR = "#d0d0d0";

// The settings dialog's sign-in line.
inline constexpr const char* STATUS_OK_COLOR = "#4caf50";
inline constexpr const char* STATUS_WARNING_COLOR = "#ff9800";
inline constexpr const char* STATUS_ERROR_COLOR = "#e57373";

// Font families by role. Each names the family of the Windows desktop and
// falls back to the nearest installed one elsewhere.
enum class FontRole {
    Ui,       // Segoe UI
    Symbol,   // Segoe UI Symbol: the header's icon buttons
    Mono,     // Consolas: the script
    Default,  // the toolkit's own default family
};

// A font of `role` at `point_size`, bold when asked.
QFont ui_font(FontRole role, int point_size, bool bold = false);
// The family chosen for a role on this machine.
QString font_family(FontRole role);

// Fusion style, dark palette, the style sheet. Call once, before the first
// window is built.
void apply_theme(QApplication& app);

// The style sheet apply_theme() gives the application, its colours filled
// in from the names above.
QString style_sheet();

// Gives `widget` one of the style sheet's looks (for example "primary",
// "danger", "accent", "secondary", "muted", "entry", "card") and restyles it
// at once, so a change between looks shows immediately.
void set_look(QWidget* widget, const char* look);
// The look last given to `widget`, empty when none.
QString look_of(const QWidget* widget);

// Sets the colour of a label's (or any widget's) text through its palette.
void set_text_color(QWidget* widget, const QColor& color);
// The colour of a widget's text as set by set_text_color.
QColor text_color(const QWidget* widget);

// Moves `dialog` so that it is centred over `master`, keeping its size; the
// quotients are rounded down. Done 10 ms after the dialog is built, once its
// size is known.
void center_over_master_later(QWidget* dialog, QWidget* master);

// `preferred` cut down to the available area of the screen `widget` is on
// (its master's for a dialog not yet shown; the primary screen without
// one), less room for the window manager's frame and title bar.
QSize fit_on_screen(const QWidget* widget, QSize preferred);
// Fixes a dialog's size at `preferred`, or larger where its layout needs
// more with the font in use, then cut to its screen as fit_on_screen does.
void fix_size_on_screen(QWidget* dialog, QSize preferred);
void center_over(QWidget* dialog, const QWidget* master);

// A feedback on a button ("✔  Copiado!"): confirm_on_button shows `text`,
// and the timer that label_restorer gives puts the button's present label
// back `ms` later.
QTimer* label_restorer(QPushButton* button, int ms);
void confirm_on_button(QPushButton* button, QTimer* restorer, const QString& text);

}  // namespace ombrix::ui
