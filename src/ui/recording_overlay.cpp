#include "ui/recording_overlay.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "models/clock.h"
#include "platform/native_window.h"
#include "ui/theme.h"

namespace ombrix::ui {
namespace {

constexpr const char* TIMER_COLOR = DANGER_COLOR;
// Entries wrap at this width, inside margins of 6 left and right.
constexpr int ENTRY_WRAP = RecordingOverlay::WIDTH - 40;

QLabel* text_label(const QString& text, int point_size, bool bold, const char* color) {
    auto* label = new QLabel(text);
    label->setFont(ui_font(FontRole::Ui, point_size, bold));
    set_text_color(label, QColor(color));
    return label;
}

QPushButton* overlay_button(const QString& text, int point_size, int height, const char* look) {
    auto* button = new QPushButton(text);
    button->setFont(ui_font(FontRole::Ui, point_size, true));
    button->setFixedHeight(height);
    button->setAccessibleName(text);
    // The keyboard focus stays with the application being recorded.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    set_look(button, look);
    return button;
}

// "mm:ss" with the minutes going on past 59.
QString format_elapsed(double seconds) {
    const auto whole = static_cast<long long>(std::max(0.0, std::trunc(seconds)));
    return QStringLiteral("%1:%2").arg(whole / 60, 2, 10, QLatin1Char('0')).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

RecordingOverlay::RecordingOverlay(QWidget* master, std::function<void()> on_stop, std::function<void()> on_pause,
                                   std::function<void()> on_resume, std::function<void()> on_wait, Clock clock)
    // No parent window: Windows hides a window owned by another while its
    // owner is minimised, and the main window is minimised while recording.
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      _on_stop(std::move(on_stop)),
      _on_pause(std::move(on_pause)),
      _on_resume(std::move(on_resume)),
      _on_wait(std::move(on_wait)),
      _clock(clock ? std::move(clock) : Clock(now_seconds)) {
    _start_time = _clock();

    setObjectName("recordingOverlay");
    setWindowTitle(QStringLiteral("Gravando"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_StyledBackground);
    setFocusPolicy(Qt::NoFocus);
    set_look(this, "overlay");
    setWindowOpacity(0.85);
    setFixedSize(WIDTH, HEIGHT);
    place_on_screen(master);

    build_layout();

    _tick_timer = new QTimer(this);
    _tick_timer->setInterval(TICK_MS);
    connect(_tick_timer, &QTimer::timeout, this, &RecordingOverlay::_tick);
    _tick();
    _tick_timer->start();

    QTimer::singleShot(CACHE_HANDLE_MS, this, &RecordingOverlay::_cache_hwnd);

    _topmost_timer = new QTimer(this);
    _topmost_timer->setInterval(KEEP_ON_TOP_MS);
    connect(_topmost_timer, &QTimer::timeout, this, &RecordingOverlay::_keep_topmost);
    _keep_topmost();
    if (_timer_running) _topmost_timer->start();
}

RecordingOverlay::~RecordingOverlay() = default;

void RecordingOverlay::place_on_screen(QWidget* master) {
    QScreen* screen = master ? master->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    move(area.x() + area.width() - WIDTH - SCREEN_MARGIN, area.y() + SCREEN_MARGIN);
}

void RecordingOverlay::build_layout() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Title bar: what is going on at the left, the time at the right. The
    // bar and its indicator drag the window; the time does not.
    auto* title_bar = new QFrame;
    _title_bar = title_bar;
    title_bar->setObjectName("overlayTitleBar");
    title_bar->setFixedHeight(32);
    set_look(title_bar, "overlay-title");
    auto* title_row = new QHBoxLayout(title_bar);
    title_row->setContentsMargins(10, 0, 10, 0);
    title_row->setSpacing(0);
    _indicator = text_label(QStringLiteral("Gravando..."), 13, true, TIMER_COLOR);
    _indicator->setObjectName("overlayIndicator");
    _timer = new QLabel(QStringLiteral("00:00"));
    _timer->setObjectName("overlayTimer");
    _timer->setFont(ui_font(FontRole::Mono, 13, true));
    set_text_color(_timer, QColor(TIMER_COLOR));
    _timer->setAttribute(Qt::WA_NoMousePropagation);
    title_row->addWidget(_indicator);
    title_row->addStretch(1);
    title_row->addWidget(_timer);
    title_bar->installEventFilter(this);
    _indicator->installEventFilter(this);
    root->addWidget(title_bar);

    auto* separator = new QFrame;
    separator->setFixedHeight(1);
    set_look(separator, "separator");
    root->addWidget(separator);

    auto* header = text_label(QStringLiteral("Comandos Gravados"), 12, true, TEXT_SECONDARY);
    header->setObjectName("overlayHeader");
    header->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* header_row = new QHBoxLayout;
    header_row->setContentsMargins(12, 8, 12, 4);
    header_row->addWidget(header);
    root->addLayout(header_row);

    // The command list: the empty text stays as its first item, the
    // entries follow, and a stretch keeps them at the top.
    _entries = new QScrollArea;
    _entries->setObjectName("overlayEntries");
    _entries->setAccessibleName(QStringLiteral("Comandos Gravados"));
    _entries->setFocusPolicy(Qt::NoFocus);
    _entries->setWidgetResizable(true);
    _entries->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    set_look(_entries, "overlay-list");
    auto* content = new QWidget;
    set_look(content, "transparent");
    _entries_column = new QVBoxLayout(content);
    _entries_column->setContentsMargins(0, 0, 0, 0);
    _entries_column->setSpacing(0);
    auto* empty = text_label(QStringLiteral("Nenhum comando gravado ainda..."), 11, false, TEXT_MUTED);
    empty->setObjectName("overlayEmptyText");
    empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    empty->setContentsMargins(0, 20, 0, 20);
    _entries_column->addWidget(empty);
    _entries_column->addStretch(1);
    _entries->setWidget(content);
    content->setAutoFillBackground(false);
    // Entries added before the list has its new height scroll to the end
    // once it has.
    QScrollBar* bar = _entries->verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [bar](int, int maximum) { bar->setValue(maximum); });
    auto* list_row = new QHBoxLayout;
    list_row->setContentsMargins(8, 0, 8, 8);
    list_row->addWidget(_entries);
    root->addLayout(list_row, 1);

    _pause_button = overlay_button(QStringLiteral("Pausar"), 12, 34, "overlay-pause");
    _pause_button->setObjectName("pauseButton");
    auto* wait_button = overlay_button(QStringLiteral("Esperar"), 12, 34, "overlay-wait");
    wait_button->setObjectName("waitButton");
    connect(_pause_button, &QPushButton::clicked, this, &RecordingOverlay::_handle_pause);
    connect(wait_button, &QPushButton::clicked, this, &RecordingOverlay::_handle_wait);
    auto* button_row = new QHBoxLayout;
    button_row->setContentsMargins(8, 0, 8, 4);
    button_row->setSpacing(8);
    button_row->addWidget(_pause_button, 1);
    button_row->addWidget(wait_button, 1);
    root->addLayout(button_row);

    auto* stop_button = overlay_button(QStringLiteral("Parar Gravação"), 13, 38, "overlay-stop");
    stop_button->setObjectName("stopButton");
    connect(stop_button, &QPushButton::clicked, this, &RecordingOverlay::_handle_stop);
    auto* stop_row = new QHBoxLayout;
    stop_row->setContentsMargins(8, 0, 8, 6);
    stop_row->addWidget(stop_button);
    root->addLayout(stop_row);

    auto* hint = text_label(QStringLiteral("Ctrl+Shift+F10 para parar"), 10, false, TEXT_MUTED);
    hint->setObjectName("overlayHint");
    hint->setAlignment(Qt::AlignHCenter);
    auto* hint_row = new QHBoxLayout;
    hint_row->setContentsMargins(0, 0, 0, 6);
    hint_row->addWidget(hint);
    root->addLayout(hint_row);
}

void RecordingOverlay::add_action(const RecordedAction& action) {
    _append_entry(text_label(QString::fromStdString(action_line(action)), 12, false, TEXT_PRIMARY));
}

void RecordingOverlay::add_notice(const QString& text) {
    _append_entry(text_label(QStringLiteral("\u26A0 ") + text, 12, true, WARNING_COLOR));
}

void RecordingOverlay::_append_entry(QLabel* entry) {
    entry->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    entry->setWordWrap(true);
    entry->setContentsMargins(6, 2, 6, 2);
    entry->setMaximumWidth(ENTRY_WRAP + 12);
    // Below the last entry, above the closing stretch.
    _entries_column->insertWidget(_entries_column->count() - 1, entry);
    _entry_widgets.append(entry);
    while (_entry_widgets.size() > MAX_ENTRIES) delete _entry_widgets.takeFirst();
    scroll_to_end();
}

void RecordingOverlay::scroll_to_end() {
    QScrollBar* bar = _entries->verticalScrollBar();
    bar->setValue(bar->maximum());
}

QStringList RecordingOverlay::entry_texts() const {
    QStringList texts;
    for (const QLabel* entry : _entry_widgets) texts.append(entry->text());
    return texts;
}

QString RecordingOverlay::timer_text() const {
    return _timer->text();
}

void RecordingOverlay::set_paused(bool paused) {
    if (paused) {
        // A second "paused" keeps the pause that already runs.
        if (!_is_paused || _pause_start == 0) _pause_start = _clock();
        _is_paused = true;
        _pause_button->setText(QStringLiteral("Continuar"));
    } else {
        _is_paused = false;
        if (_pause_start != 0) {
            _elapsed_offset += _clock() - _pause_start;
            _pause_start = 0;
        }
        _pause_button->setText(QStringLiteral("Pausar"));
    }
    _pause_button->setAccessibleName(_pause_button->text());
}

void RecordingOverlay::_handle_pause() {
    const bool paused = !_is_paused;
    set_paused(paused);
    if (paused && _on_pause) _on_pause();
    if (!paused && _on_resume) _on_resume();
}

void RecordingOverlay::_handle_wait() {
    // The wait action comes back through add_action.
    if (_on_wait) _on_wait();
}

void RecordingOverlay::_handle_stop() {
    stop_timers();
    // The owner's stop closes the window.
    if (_on_stop) _on_stop();
}

void RecordingOverlay::destroy() {
    stop_timers();
    close();
}

void RecordingOverlay::closeEvent(QCloseEvent* event) {
    stop_timers();
    QWidget::closeEvent(event);
}

void RecordingOverlay::stop_timers() {
    _timer_running = false;
    _tick_timer->stop();
    _topmost_timer->stop();
}

void RecordingOverlay::_tick() {
    if (!_timer_running) {
        _tick_timer->stop();
        return;
    }
    // While paused the time keeps its last text.
    if (_is_paused) return;
    _timer->setText(format_elapsed(_clock() - _start_time - _elapsed_offset));
}

void RecordingOverlay::_keep_topmost() {
    if (!_timer_running) {
        _topmost_timer->stop();
        return;
    }
    // The window stays on top through its flag; raising it again puts it
    // back above windows that were raised since.
    if (isVisible()) raise();
}

void RecordingOverlay::_cache_hwnd() {
    const std::uint64_t handle = top_level_window_handle(static_cast<std::uint64_t>(winId()));
    if (handle == 0) return;
    _hwnd = handle;
    // Where the system cannot leave it out of captures, the recorder
    // paints it out of its pictures.
    keep_out_of_screen_captures(handle);
}

bool RecordingOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _title_bar && watched != _indicator) return QWidget::eventFilter(watched, event);
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) break;
            _drag_widget = widget;
            _drag_origin = mouse->position().toPoint();
            return true;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (_drag_widget != widget || !(mouse->buttons() & Qt::LeftButton)) break;
            const QPoint pointer = mouse->position().toPoint();
            move(x() + pointer.x() - _drag_origin.x(), y() + pointer.y() - _drag_origin.y());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton || _drag_widget != widget) break;
            _drag_widget = nullptr;
            return true;
        }
        default: break;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace ombrix::ui
