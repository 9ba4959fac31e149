#include "app/recording_run.h"

#include <chrono>
#include <exception>
#include <string>

#include "app/recording_documents.h"
#include "utils/diagnostics.h"

namespace ombrix {

RecordingRun::RecordingRun(BackendFactory make_backend, std::function<RecordingOptions()> options, Callbacks callbacks)
    : _make_backend(std::move(make_backend)), _options(std::move(options)), _callbacks(std::move(callbacks)) {}

RecordingRun::~RecordingRun() {
    // Hooks never outlive the run; the journal of a recording that was not
    // stopped stays on disk.
    if (_session) _session->stop();
    // Their last inspections end here, and may still write to the journal.
    _session.reset();
    _stopped.clear();
    std::lock_guard guard(_journal_lock);
    if (_journal) _journal->close();
}

void RecordingRun::begin(const Recording& provisional) {
    if (!_backend) {
        if (!_make_backend) throw BackendError("não há captura de entrada neste sistema");
        _backend = _make_backend();
    }
    RecordingOptions options = _options ? _options() : RecordingOptions{};
    if (_callbacks.on_notice) options.on_notice = _callbacks.on_notice;
    _session = std::make_unique<RecordingSession>(
        *_backend, options,
        [this](const ActionPtr& action) {
            _journal_action(action, false);
            if (_callbacks.on_action) _callbacks.on_action(action);
        },
        [this] {
            if (_callbacks.on_stop_chord) _callbacks.on_stop_chord();
        },
        [this](const ActionPtr& action) {
            _journal_action(action, true);
            if (_callbacks.on_update) _callbacks.on_update(action);
        });
    _capturing = false;
    _name = provisional.name;
    _description = provisional.description;
    try {
        auto journal = std::make_unique<RecordingJournal>(_session->session_dir(), provisional);
        std::lock_guard guard(_journal_lock);
        _journal = std::move(journal);
    } catch (const std::exception& e) {
        // Recording goes on; only the safety net is missing.
        diagnostic_line(std::string("[JOURNAL] ") + e.what());
    }
}

void RecordingRun::attach(std::vector<WindowHandle> excluded) {
    if (!_session || _capturing) return;
    _session->set_excluded_hwnds(std::move(excluded));
    _session->start(_name, _description);
    _capturing = true;
}

void RecordingRun::pause() {
    if (_session) _session->pause();
}

void RecordingRun::resume() {
    if (_session) _session->resume();
}

bool RecordingRun::insert_wait(double seconds) {
    if (!_session) return false;
    _session->add_wait(seconds);
    return true;
}

void RecordingRun::note_own_press(int x, int y) {
    if (_session) _session->note_own_press(x, y);
}

std::optional<Recording> RecordingRun::stop() {
    if (!_session) return std::nullopt;
    _session->stop();
    std::optional<Recording> captured;
    // A session stopped before it started capturing holds nothing of the
    // run.
    if (_capturing) {
        captured = _session->take_recording();
        bind_secret_variables(*captured);
    }
    _capturing = false;
    _stopped.push_back(std::move(_session));
    return captured;
}

bool RecordingRun::still_inspecting() {
    std::erase_if(_stopped, [](const std::unique_ptr<RecordingSession>& session) {
        return session->wait_for_inspections(std::chrono::milliseconds(0));
    });
    return !_stopped.empty();
}

std::optional<std::filesystem::path> RecordingRun::end_journal(bool saved) {
    std::unique_ptr<RecordingJournal> journal;
    {
        std::lock_guard guard(_journal_lock);
        journal = std::move(_journal);
    }
    if (!journal) return std::nullopt;
    if (saved)
        journal->finish();
    else
        journal->close();
    return journal->path();
}

void RecordingRun::_journal_action(const ActionPtr& action, bool update) {
    std::lock_guard guard(_journal_lock);
    if (!_journal) return;
    if (update)
        _journal->append_update(action);
    else
        _journal->append(action);
}

}  // namespace ombrix
