#pragma once

// The program's main window and the owner of the current recording: the
// name and description fields, the record and generate buttons, the status
// line, the action list and the script viewer. Generation and upload run on
// background threads and report back through post_to_ui.

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/current_recording.h"
#include "app/recording_run.h"
#include "generator/claude_generator.h"
#include "models/recording.h"
#include "ui/theme.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QBoxLayout;

namespace ombrix {
class Config;
class OAuthClient;
class PlatformClient;
}  // namespace ombrix

namespace ombrix::ui {

class ActionListWidget;
class ElidingLabel;
class ProgressDialog;
class ScriptController;
class RecordingOverlay;
class ScriptEditor;

inline constexpr const char* APP_VERSION = "1.0.28032026";

// "{count} ações gravadas em {mm}:{ss}": the duration cut to whole seconds,
// minutes not limited to 59.
QString stop_message(std::size_t count, double duration_seconds);

// What the window works with; the program passes its own objects, tests
// their own.
struct AppServices {
    Config& config;
    PlatformClient& platform_client;
    OAuthClient& oauth_client;
    // Builds the generator's options from the settings of the moment.
    std::function<GeneratorOptions()> generator_options;
    // The capture backend of recordings made from the window, built at the
    // first one (throws BackendError when capture cannot start).
    RecordingRun::BackendFactory make_capture_backend = {};
    // A recording run's options from the settings of the moment.
    std::function<RecordingOptions()> recording_options = {};
    // How long a stop waits for the elements of the last clicks before it
    // lists and saves the recording; later ones are saved again.
    std::chrono::milliseconds stop_grace = std::chrono::milliseconds(2000);
};

class RecorderApp : public QWidget {
    Q_OBJECT

public:
    explicit RecorderApp(AppServices services, QWidget* parent = nullptr);
    ~RecorderApp() override;

    // The main window's native handle, once cached (200 ms after start).
    std::optional<std::uint64_t> get_hwnd() const { return _hwnd; }
    // The overlay's handle while a recording shows one.
    std::optional<std::uint64_t> get_overlay_hwnd() const;
    // The known, non-zero handles of the main window and the overlay.
    std::vector<std::uint64_t> get_excluded_hwnds() const;

    // Commands of the window (the buttons call them).
    void _open_recording();
    void _open_settings();
    void _generate_script();
    void _review_sending();
    void _upload_to_platform();
    void _start_recording();
    void _attach_session();
    void _stop_recording();
    void _pause_recording();
    void _resume_recording();
    void _insert_wait();
    // Called by the session for every action, on any thread.
    void add_recorded_action(const ActionPtr& action);
    // Called by the session when an element or a window's locator reaches
    // an action already handed on, on an inspection thread.
    void on_action_updated(const ActionPtr& action);
    // Called by the session on the keyboard hook thread.
    void _on_stop_chord();
    // The typed text of the action becomes a secret variable.
    void _handle_mark_secret(int index);
    // The run of typing around the action becomes one typed text.
    void _handle_join_text(int index);
    void _handle_toggle_screenshot(int index);
    void _handle_view_screenshot(int index);
    void _apply_screenshot_choices(int index, bool send, std::vector<PixelRect> cover);
    // Said on the status line and in the overlay (any thread).
    void _on_recording_notice(std::string notice);
    void _handle_delete_action(int index);
    void _handle_variable_change(int index, const std::string& name, bool join = false);
    // Ctrl+Z, and Ctrl+Y or Ctrl+Shift+Z: the list's last edit taken back
    // or done again, saved like any edit. Nothing while recording.
    void undo_edit();
    void redo_edit();
    void step_through_history(bool back);
    void _sync_platform_client();

    void _set_status(const QString& text, const QColor& color = QColor(TEXT_MUTED));
    void _update_generate_button();

    // State read by tests and by the commands.
    const Recording* recording() const { return _current.get(); }
    std::string generated_script() const;
    ActionListWidget* action_list() const { return _action_list; }
    RecordingOverlay* overlay() const;
    bool is_recording() const { return _is_recording; }
    // A stop is waiting for the elements of the last clicks.
    bool is_finishing() const { return _finishing; }
    // Whether runs that have stopped still inspect their last clicks.
    bool inspections_running() { return _run.still_inspecting(); }
    const std::filesystem::path& document_path() const { return _current.document(); }
    ScriptEditor* script_editor() const { return _script_editor; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // While recording: tells the capture of every mouse press the
    // program's own windows get.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_layout();
    void _fit_to_screen();
    void _cache_hwnd();
    void show_recording_actions();
    // The same recording after an edit: the current row stays, or becomes
    // `current_row`.
    void refresh_recording_actions(std::optional<int> current_row = std::nullopt);
    void fail_recording(const QString& reason);
    void save_stopped_recording();
    // The end of a stop, once the last clicks' elements are in or the
    // grace time has passed: list, status and save.
    void finish_stop();
    // Drops the stopped runs whose inspections have ended and ends a stop
    // that waits; schedules itself while either is left.
    void poll_finishing();
    // An element arrived for the current recording after it was listed.
    void refresh_after_late_element(const ActionPtr& action);
    void save_after_edit();
    // "Erro ao salvar a gravação", with the journal that keeps the actions
    // when there is one.
    void show_save_error(const std::exception& error, const std::optional<std::filesystem::path>& journal);
    // Fields, list, button and status for a recording opened or recovered.
    void show_loaded_recording();
    // The "Arquivo:" line under the status: the current document, if any.
    void show_document_line();
    void offer_recovery();
    // Folders others can write, on the status line at start-up.
    void show_folder_warnings();
    // Warnings of a recording's start (a folder others can write, a session
    // folder passed over) in a box, each text once per window; whether a
    // box was shown (`dismissed` runs when it is closed).
    bool warn_once(std::vector<std::string> warnings, std::function<void()> dismissed);

    AppServices _services;
    RecordingRun _run;
    CurrentRecording _current;
    bool _is_recording = false;
    QPointer<RecordingOverlay> _overlay;
    bool _finishing = false;
    bool _finishing_poll_scheduled = false;
    std::chrono::steady_clock::time_point _finish_deadline;
    bool _resave_scheduled = false;
    std::string _start_name;  // the fields as they were at the start
    std::string _start_description;
    std::optional<std::uint64_t> _hwnd;
    std::vector<std::string> _warned;  // warnings already shown in a box
    // The journal the current recording lives in when its document could
    // not be written at the stop.
    std::optional<std::filesystem::path> _left_journal;
    // The recording the script shown was generated from (CurrentRecording's
    // serial) and its variables then.
    ScriptController* _scripts = nullptr;

    QLineEdit* _name = nullptr;
    QLineEdit* _description = nullptr;
    QPushButton* _record_button = nullptr;
    QPushButton* _generate_button = nullptr;
    QPushButton* _review_button = nullptr;
    QLabel* _status = nullptr;
    ElidingLabel* _document_line = nullptr;
    ActionListWidget* _action_list = nullptr;
    ScriptEditor* _script_editor = nullptr;
    QSplitter* _split = nullptr;
    QBoxLayout* _name_fields = nullptr;
    QWidget* _header = nullptr;
    QBoxLayout* _column = nullptr;
    bool _follows_screen = false;
};

}  // namespace ombrix::ui
