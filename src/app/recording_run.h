#pragma once

// The life of a recording made from the window, without widgets: the
// capture backend (built at the first run and kept), the session that fills
// the recording and the journal that keeps it safe until its document is
// written.
//
// Threads. Every member function is called on one thread, the window's.
// The callbacks come from elsewhere:
// - on_action from the hook threads, the typing flush timer and the calling
//   thread (waits, text flushed at a pause or at the stop), after the
//   session's recording holds the action and the journal has queued it;
// - on_update from the inspection threads, also after the stop, once an
//   element or a window's locator reached an action already handed on;
// - on_stop_chord from the keyboard hook thread.
// They must only hand work on (post it to the window's thread). The journal
// exists before the hooks are installed (begin, then attach) and leaves
// only through end_journal, after stop has removed the hooks; the
// inspections that outlive the stop reach it under its lock.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "models/recording.h"
#include "platform/capture_backend.h"
#include "recorder/recording_journal.h"
#include "recorder/session.h"

namespace ombrix {

class RecordingRun {
public:
    using ActionCallback = std::function<void(const ActionPtr&)>;
    // Builds the capture backend; throws BackendError when capture cannot
    // start.
    using BackendFactory = std::function<std::unique_ptr<CaptureBackend>()>;
    struct Callbacks {
        ActionCallback on_action;
        ActionCallback on_update;
        std::function<void()> on_stop_chord;
        // A notice for the user while recording (any thread).
        std::function<void(std::string_view)> on_notice{};
    };

    // `make_backend` builds the capture backend at the first run (throws
    // BackendError when capture cannot start); `options` gives a run's
    // options from the settings of the moment.
    RecordingRun(BackendFactory make_backend, std::function<RecordingOptions()> options, Callbacks callbacks);
    // A run still under way is stopped; its journal stays on disk. Waits for
    // the last inspections of stopped runs.
    ~RecordingRun();
    RecordingRun(const RecordingRun&) = delete;
    RecordingRun& operator=(const RecordingRun&) = delete;

    // A new run for `provisional` (its name, description and start time):
    // the session, not capturing yet, and the journal (a journal that cannot
    // be made is reported and the run goes on without it). Throws
    // BackendError or CaptureError, leaving nothing under way.
    void begin(const Recording& provisional);
    // Starts capturing with the recorder's own windows excluded; nothing
    // when no run is under way or it captures already. Throws BackendError.
    void attach(std::vector<WindowHandle> excluded);
    bool active() const { return _session != nullptr; }
    bool capturing() const { return _session && _capturing; }

    void pause();
    void resume();
    // A wait of `seconds` in the run's recording, reported like a captured
    // action; false when no run is under way.
    bool insert_wait(double seconds);
    // The window saw a mouse press of its own at this screen point.
    void note_own_press(int x, int y);

    // Stops the run and gives its recording (stop time set, secret
    // variables bound); nothing when it never captured. The session lives
    // on while the inspections of its last clicks end; their elements still
    // reach the recording's actions.
    std::optional<Recording> stop();
    // Drops stopped sessions whose inspections have ended; true while some
    // still inspect.
    bool still_inspecting();

    // The journal of the stopped run: removed when the recording is `saved`
    // elsewhere, otherwise closed and kept to be offered back. Its path, or
    // nothing when the run had no journal.
    std::optional<std::filesystem::path> end_journal(bool saved);

private:
    void _journal_action(const ActionPtr& action, bool update);

    BackendFactory _make_backend;
    std::function<RecordingOptions()> _options;
    Callbacks _callbacks;
    std::unique_ptr<CaptureBackend> _backend;
    std::unique_ptr<RecordingSession> _session;
    bool _capturing = false;
    std::string _name, _description;  // the run's, from its provisional recording
    std::vector<std::unique_ptr<RecordingSession>> _stopped;
    std::mutex _journal_lock;
    std::unique_ptr<RecordingJournal> _journal;
};

}  // namespace ombrix
