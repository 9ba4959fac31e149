#pragma once

// One recording run: the recording being filled, the screenshots of the run
// in a directory of their own, and the listener that produces the actions.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "models/clock.h"
#include "models/recording.h"
#include "recorder/input_listener.h"
#include "recorder/screenshot_capture.h"

namespace ombrix {

// What a recording run reads from the settings.
struct RecordingOptions {
    std::filesystem::path screenshot_dir;        // each run gets a folder of its own below it
    bool capture_clipboard = false;              // read once, when the run is built
    ScreenshotOptionsSource screenshot_options;  // read at every capture
    std::chrono::milliseconds field_check_limit = FIELD_CHECK_LIMIT;
    // Seconds since the epoch, for the run's start and stop; tests drive it.
    std::function<double()> clock = now_seconds;
};

class RecordingSession {
public:
    using ActionCallback = InputListener::ActionCallback;

    // Creates "session_<epoch seconds>" under the screenshot directory.
    // Throws CaptureError when it cannot be created. Installs no hook.
    // `on_update` hears of elements and window locators that reach actions
    // already handed on, from the inspection threads, also after the stop.
    RecordingSession(CaptureBackend& backend, const RecordingOptions& options, ActionCallback on_action,
                     std::function<void()> on_stop_chord = {}, ActionCallback on_update = {});

    void set_excluded_hwnds(std::vector<WindowHandle> hwnds);
    // A fresh recording, then the hooks. Throws BackendError.
    void start(const std::string& name = "Nova Automação", const std::string& description = {});
    void stop();
    void pause();
    void resume();
    void add_wait(double seconds = 2.0);

    void _handle_action(const ActionPtr& action);

    std::filesystem::path session_dir() const { return screenshot_capture.output_dir(); }

    Recording recording;
    ActionCallback on_action_callback;

private:
    std::atomic<std::shared_ptr<const std::vector<WindowHandle>>> _excluded_hwnds{
        std::make_shared<const std::vector<WindowHandle>>()};
    std::function<double()> _clock;

public:
    ScreenshotCapture screenshot_capture;
    InputListener input_listener;
};

}  // namespace ombrix
