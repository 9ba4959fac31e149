#pragma once

// The program's main window and the owner of the current recording: the
// name and description fields, the record and generate buttons, the status
// line, the action list and the script viewer. Generation and upload run on
// background threads and report back through post_to_ui.

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "generator/claude_generator.h"
#include "models/recording.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace ombrix {
class Config;
class OAuthClient;
class PlatformClient;
}  // namespace ombrix

namespace ombrix::ui {

class ActionListWidget;
class ProgressDialog;
class ScriptEditor;

inline constexpr const char* APP_VERSION = "1.0.28032026";

// What the window works with; the program passes its own objects, tests
// their own.
struct AppServices {
    Config& config;
    PlatformClient& platform_client;
    OAuthClient& oauth_client;
    // Builds the generator's options from the settings of the moment.
    std::function<GeneratorOptions()> generator_options;
};

class RecorderApp : public QWidget {
    Q_OBJECT

public:
    explicit RecorderApp(AppServices services, QWidget* parent = nullptr);
    ~RecorderApp() override;

    // The main window's native handle, once cached (200 ms after start).
    std::optional<std::uint64_t> get_hwnd() const { return _hwnd; }
    // The overlay's handle while a recording shows one (none yet).
    std::optional<std::uint64_t> get_overlay_hwnd() const { return std::nullopt; }
    // The known, non-zero handles of the main window and the overlay.
    std::vector<std::uint64_t> get_excluded_hwnds() const;

    // Commands of the window (the buttons call them).
    void _open_recording();
    void _open_settings();
    void _generate_script();
    void _upload_to_platform();
    void _start_recording();
    void _handle_delete_action(int index);
    void _handle_variable_change(int index, const std::string& name);
    void _sync_platform_client();

    void _set_status(const QString& text, const QColor& color = QColor("#555566"));
    void _update_generate_button();

    // State read by tests and by the commands.
    const Recording* recording() const { return _recording ? &*_recording : nullptr; }
    const std::string& generated_script() const { return _generated_script; }
    ActionListWidget* action_list() const { return _action_list; }
    ScriptEditor* script_editor() const { return _script_editor; }

private:
    void build_layout();
    void _cache_hwnd();
    void _on_generation_complete(ProgressDialog* dialog, const std::string& script);
    void _on_generation_error(ProgressDialog* dialog, const std::string& error);
    void _on_upload_complete(const std::string& automation_id);
    void _on_upload_error(const std::string& error);
    void show_recording_actions();

    AppServices _services;
    std::optional<Recording> _recording;
    bool _is_recording = false;
    std::string _generated_script;
    std::optional<std::uint64_t> _hwnd;

    QLineEdit* _name = nullptr;
    QLineEdit* _description = nullptr;
    QPushButton* _record_button = nullptr;
    QPushButton* _generate_button = nullptr;
    QLabel* _status = nullptr;
    ActionListWidget* _action_list = nullptr;
    ScriptEditor* _script_editor = nullptr;
};

}  // namespace ombrix::ui
