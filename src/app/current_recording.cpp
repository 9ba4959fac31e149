#include "app/current_recording.h"

#include <algorithm>
#include <system_error>

#include "app/recording_documents.h"
#include "utils/atomic_file.h"
#include "utils/private_files.h"
#include "utils/utf8.h"

namespace ombrix {

CurrentRecording::CurrentRecording(std::function<std::filesystem::path()> recordings_dir)
    : _recordings_dir(std::move(recordings_dir)) {}

bool CurrentRecording::holds(const ActionPtr& action) const {
    if (!_recording) return false;
    const auto actions = _recording->actions();
    return std::find(actions.begin(), actions.end(), action) != actions.end();
}

void CurrentRecording::set(Recording recording, std::filesystem::path document) {
    _recording = std::move(recording);
    _document = std::move(document);
}

void CurrentRecording::open(const std::filesystem::path& path) {
    Recording opened = open_recording_document(path);
    set(std::move(opened), path);
}

void CurrentRecording::save_as_new_document() {
    if (!_recording) return;
    const auto dir = _recordings_dir();
    create_private_directories(dir);
    const auto path = new_recording_document_path(dir, *_recording);
    save_recording_document(path, *_recording);
    _document = path;
}

void CurrentRecording::save() {
    if (_document.empty() || !_recording) return;
    save_recording_document(_document, *_recording);
}

bool CurrentRecording::delete_action(std::ptrdiff_t index) {
    return _recording && delete_recorded_action(*_recording, index);
}

bool CurrentRecording::mark_variable(std::ptrdiff_t index, const std::string& name) {
    return _recording && mark_action_as_variable(*_recording, index, name);
}

void CurrentRecording::recover(UnfinishedRecording found) {
    Recording& recovered = found.recording;
    const auto actions = recovered.actions();
    recovered.stopped_at = actions.empty() ? recovered.started_at : actions.back()->timestamp;
    bind_secret_variables(recovered);
    set(std::move(recovered));
    const auto session = found.journal.parent_path();
    std::error_code ignored;
    try {
        save_as_new_document();
    } catch (const std::exception& e) {
        // Offered once more with the reason; after a second failure the
        // journal is kept aside, where it is no longer offered.
        if (found.earlier_failure.empty()) {
            try {
                write_file_atomically(session / RECOVERY_FAILURE_FILE_NAME, e.what());
            } catch (const FileWriteError&) {
            }
            throw;
        }
        const auto kept = session / KEPT_ASIDE_JOURNAL_NAME;
        std::filesystem::rename(found.journal, kept, ignored);
        if (ignored) throw;
        throw FileWriteError(std::string(e.what()) + "\nO diário da gravação foi guardado à parte em \"" +
                             path_utf8(kept) + "\" e não será mais oferecido.");
    }
    std::filesystem::remove(found.journal, ignored);
    std::filesystem::remove(session / RECOVERY_FAILURE_FILE_NAME, ignored);
}

}  // namespace ombrix
