#pragma once

// The recording the window shows and edits, without widgets: the recording
// itself and the document it is saved to. A stopped recording is saved
// under a new name in the recordings folder; an opened document is saved
// back to its own file; every edit writes the document again.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "models/recording.h"
#include "recorder/recording_journal.h"

namespace ombrix {

class CurrentRecording {
public:
    // `recordings_dir` names the folder of new documents (RECORDINGS_DIR at
    // the moment of saving).
    explicit CurrentRecording(std::function<std::filesystem::path()> recordings_dir);

    Recording* get() { return _recording ? &*_recording : nullptr; }
    const Recording* get() const { return _recording ? &*_recording : nullptr; }
    std::size_t action_count() const { return _recording ? _recording->action_count() : 0; }
    // Whether `action` is one of the current recording's.
    bool holds(const ActionPtr& action) const;

    // A new current recording; `document` is where edits are saved (empty:
    // nowhere yet).
    void set(Recording recording, std::filesystem::path document = {});
    // The document of an opened file. Throws RecordingFormatError with the
    // text to show; the current recording stays as it was.
    void open(const std::filesystem::path& path);
    const std::filesystem::path& document() const { return _document; }
    void forget_document() { _document.clear(); }

    // Writes the recording into the recordings folder under a name of its
    // own (never over another) and makes that its document. Throws.
    void save_as_new_document();
    // Writes the document again; nothing when there is none. Throws
    // FileWriteError.
    void save();

    // Edits; false (and nothing changed) for an index outside the recording.
    // They do not save: the caller does, to report a failure.
    bool delete_action(std::ptrdiff_t index);
    bool mark_variable(std::ptrdiff_t index, const std::string& name);

    // A recording left behind in a journal becomes the current one (its
    // stop time the last action's, its secret variables bound) and is saved
    // as a new document; the journal goes once that is written. Throws when
    // it cannot be saved: the recording is current all the same and the
    // journal stays.
    void recover(UnfinishedRecording found);

private:
    std::function<std::filesystem::path()> _recordings_dir;
    std::optional<Recording> _recording;
    std::filesystem::path _document;
};

}  // namespace ombrix
