#pragma once

// The small, semi-transparent window that stands in the top right corner of
// the screen while a recording runs: it shows that recording is on, the
// recording time without the pauses, the last recorded actions, and buttons
// to pause or resume, to insert a wait and to stop. It holds no recording
// logic; its buttons call the callbacks of its owner, and the owner feeds it
// the recorded actions one by one on the UI thread.
//
// It never takes the keyboard focus from the application being recorded,
// and it deletes itself when closed: owners keep a QPointer to it.

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

#include "models/actions.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace ombrix::ui {

class RecordingOverlay : public QWidget {
    Q_OBJECT

public:
    static constexpr int WIDTH = 350;
    static constexpr int HEIGHT = 420;
    // Distance from the top and right edges of the screen.
    static constexpr int SCREEN_MARGIN = 20;
    // Entries kept in the command list.
    static constexpr int MAX_ENTRIES = 8;
    static constexpr int TICK_MS = 500;
    static constexpr int KEEP_ON_TOP_MS = 2000;
    // The native handle exists once the window is mapped; the run's attach
    // (300 ms after the start) reads it.
    static constexpr int CACHE_HANDLE_MS = 100;

    // Seconds since the epoch; tests pass their own.
    using Clock = std::function<double()>;

    // `master` (the main window) gives the screen it opens on; it is not the
    // overlay's parent: owners delete it (or destroy() it).
    RecordingOverlay(QWidget* master, std::function<void()> on_stop = {}, std::function<void()> on_pause = {},
                     std::function<void()> on_resume = {}, std::function<void()> on_wait = {}, Clock clock = {});
    ~RecordingOverlay() override;

    // The overlay's top-level OS window handle, once cached (100 ms after
    // construction); empty before or when it could not be had.
    std::optional<std::uint64_t> get_hwnd() const { return _hwnd; }

    // Appends the action's line below the others, drops the oldest beyond
    // MAX_ENTRIES and scrolls to the end. UI thread only.
    void add_action(const RecordedAction& action);
    // A line of its own, in the warning colour, among the actions.
    void add_notice(const QString& text);
    // Shows the paused or the running state and keeps the pauses out of
    // the recording time.
    void set_paused(bool paused);
    // Stops the timer and the keep-on-top task and closes the window,
    // which deletes it.
    void destroy();

    QString timer_text() const;
    bool is_paused() const { return _is_paused; }
    // False once stopped or closed; the timer no longer counts then.
    bool timer_running() const { return _timer_running; }
    // The entries' texts, oldest first (the empty text is not one).
    QStringList entry_texts() const;

    // One tick of the recording time: runs every TICK_MS while the timer
    // runs; public so that a driven clock can be read at once.
    void _tick();
    // Raises the window again; runs every KEEP_ON_TOP_MS while the timer runs.
    void _keep_topmost();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void build_layout();
    void place_on_screen(QWidget* master);
    void stop_timers();
    void _cache_hwnd();
    void _handle_pause();
    void _handle_wait();
    void _handle_stop();
    void scroll_to_end();
    void _append_entry(QLabel* entry);

    std::function<void()> _on_stop, _on_pause, _on_resume, _on_wait;
    Clock _clock;

    bool _is_paused = false;
    double _start_time = 0;
    double _elapsed_offset = 0;  // total length of the pauses that have ended
    double _pause_start = 0;     // 0 when not paused
    bool _timer_running = true;
    std::optional<std::uint64_t> _hwnd;

    // Dragging: the widget that took the press and the pointer's position
    // inside it at the press.
    QPointer<QWidget> _drag_widget;
    QPoint _drag_origin;

    QTimer* _tick_timer = nullptr;
    QTimer* _topmost_timer = nullptr;
    QWidget* _title_bar = nullptr;
    QLabel* _indicator = nullptr;
    QLabel* _timer = nullptr;
    QScrollArea* _entries = nullptr;
    QVBoxLayout* _entries_column = nullptr;
    QPushButton* _pause_button = nullptr;
    QList<QLabel*> _entry_widgets;
};

}  // namespace ombrix::ui
