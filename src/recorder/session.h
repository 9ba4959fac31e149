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
    // The locators' checks' bound from the click (tests widen it).
    std::chrono::milliseconds locator_check_limit = LocatorLimits{}.time;
    // Seconds since the epoch, for the run's start and stop; tests drive it.
    std::function<double()> clock = now_seconds;
    // Hears, once, that the fields typed into cannot be checked (on a worker).
    std::function<void(std::string_view)> on_notice{};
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

    std::filesystem::path session_dir() const { return _screenshot_capture.output_dir(); }

    // The recording being filled. Read it only while no hook runs (before
    // start, after stop); take it once the run is over.
    Recording& recording() { return _recording; }
    const Recording& recording() const { return _recording; }
    Recording take_recording() { return std::move(_recording); }

    // The interface saw a press of its own at this screen point.
    void note_own_press(int x, int y) { _input_listener.note_own_press(x, y); }
    // Waits for the inspections of the clicks made so far; false when
    // `limit` passed first.
    bool wait_for_inspections(std::chrono::milliseconds limit) { return _input_listener.wait_for_inspections(limit); }

private:
    void _handle_action(const ActionPtr& action);

    Recording _recording;
    ActionCallback _on_action_callback;
    std::atomic<std::shared_ptr<const std::vector<WindowHandle>>> _excluded_hwnds{
        std::make_shared<const std::vector<WindowHandle>>()};
    std::function<double()> _clock;
    ScreenshotCapture _screenshot_capture;
    InputListener _input_listener;
};

}  // namespace ombrix
