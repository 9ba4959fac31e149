#include "recorder/session.h"

#include <chrono>
#include <vector>

#include "recorder/screenshot_capture.h"
#include "utils/diagnostics.h"
#include "utils/errors.h"
#include "utils/private_files.h"
#include "utils/utf8.h"

namespace ombrix {
namespace {

// A folder made for this session alone: in a SCREENSHOT_DIR that others
// can write, a session_<epoch> folder planted ahead (with a journal linked
// to their file) is never used; the next free name is.
std::filesystem::path new_session_dir(const std::filesystem::path& screenshot_dir) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::vector<std::filesystem::path> taken;
    std::filesystem::path made;
    try {
        made = create_new_private_directory(screenshot_dir, "session_" + std::to_string(seconds), &taken);
    } catch (const UserError& error) {
        throw CaptureError(error.what());
    }
    // Our own earlier session of the same second is no news.
    for (const auto& folder : taken)
        if (!is_own_private_directory(folder))
            diagnostic_line("Aviso: a pasta " + path_utf8(folder) +
                            " já existia e não foi usada (pode ser de outro usuário); a gravação usa " +
                            path_utf8(made));
    return made;
}

}  // namespace

RecordingSession::RecordingSession(CaptureBackend& backend, const RecordingOptions& options, ActionCallback on_action,
                                   std::function<void()> on_stop_chord, ActionCallback on_update)
    : _on_action_callback(std::move(on_action)),
      _clock(options.clock ? options.clock : now_seconds),
      _screenshot_capture(*backend.screen, new_session_dir(options.screenshot_dir), options.screenshot_options),
      _input_listener(
          backend, _screenshot_capture, [this](const ActionPtr& action) { _handle_action(action); },
          [this] { return *_excluded_hwnds.load(); }, std::move(on_stop_chord),
          ListenerOptions{options.capture_clipboard, options.field_check_limit, std::move(on_update),
                          options.locator_check_limit, options.on_notice}) {}

void RecordingSession::set_excluded_hwnds(std::vector<WindowHandle> hwnds) {
    // Readers on the hook threads keep the list they loaded; a list once
    // handed over never changes.
    _excluded_hwnds.store(std::make_shared<const std::vector<WindowHandle>>(std::move(hwnds)));
}

void RecordingSession::start(const std::string& name, const std::string& description) {
    Recording fresh;
    fresh.name = name;
    fresh.description = description;
    fresh.started_at = _clock();
    _recording = std::move(fresh);
    _input_listener.start();
}

void RecordingSession::stop() {
    _input_listener.stop();
    _recording.stopped_at = _clock();
}

void RecordingSession::pause() {
    _input_listener.pause();
}

void RecordingSession::resume() {
    _input_listener.resume();
}

void RecordingSession::add_wait(double seconds) {
    // Text typed just before is delivered first: the robot must type it
    // before it waits, as the user did.
    _input_listener._flush_text_buffer();
    auto action = std::make_shared<RecordedAction>(ActionType::WAIT);
    action->wait_seconds = seconds;
    _handle_action(action);
}

void RecordingSession::_handle_action(const ActionPtr& action) {
    _recording.add_action(action);
    if (_on_action_callback) _on_action_callback(action);
}

}  // namespace ombrix
