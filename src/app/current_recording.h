#pragma once

// The recording the window shows and edits, without widgets: the recording
// itself and the document it is saved to. A stopped recording is saved
// under a new name in the recordings folder; an opened document is saved
// back to its own file; every edit writes the document again.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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
    // Tells one current recording from the next: changes whenever another
    // recording becomes current (recorded, opened, recovered), not on edits.
    std::uint64_t serial() const { return _serial; }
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
    // They do not save: the caller does, to report a failure. Each can be
    // undone and redone.
    bool delete_action(std::ptrdiff_t index);
    bool mark_variable(std::ptrdiff_t index, const std::string& name);
    // Turns typed text into a secret variable (SENHA, SENHA_2, ...): the
    // text leaves the recording, kept only in this edit's memory for an
    // undo (and wiped when the edit is forgotten). The variable's name;
    // nothing for an action that is no typed text or is a secret already.
    std::optional<std::string> mark_secret(std::ptrdiff_t index);
    // The run of typing around the action (typed text in clear and Shift
    // chords, in one window) becomes one typed text, at the run's first
    // place and time. The joined text; nothing when there is no run.
    std::optional<std::string> join_text(std::ptrdiff_t index);
    // Joins the run of typing around the action and names the joined text
    // as a variable, as one edit. The joined action's index; nothing when
    // there is no run (or no such action).
    std::optional<std::size_t> mark_joined_variable(std::ptrdiff_t index, const std::string& name);
    // The user's choices about the action's screenshot for the model: sent
    // or not, and the rectangles covered on the copy sent. False (nothing
    // changed) for an action without a screenshot or when nothing changes.
    bool set_screenshot_choices(std::ptrdiff_t index, bool send, std::vector<PixelRect> cover);

    // The edit history of this recording: the last MAX_UNDO edits, emptied
    // when another recording becomes current. Undo and redo change the
    // recording (the caller saves) and return what they took back or did
    // again, as the status line says it ("remoção da ação 3"); nothing when
    // there is nothing to undo or redo.
    static constexpr std::size_t MAX_UNDO = 100;
    std::optional<std::string> undo();
    std::optional<std::string> redo();
    bool can_undo() const { return _done > 0; }
    bool can_redo() const { return _done < _edits.size(); }

    // A recording left behind in a journal becomes the current one (its
    // stop time the last action's, its secret variables bound) and is saved
    // as a new document; the journal goes once that is written. Throws when
    // it cannot be saved: the recording is current all the same and the
    // journal stays.
    void recover(UnfinishedRecording found);

private:
    struct Edit {
        std::string description;
        std::function<void(Recording&)> undo;
        std::function<void(Recording&)> redo;
    };
    void _record(Edit edit);

    std::function<std::filesystem::path()> _recordings_dir;
    std::vector<Edit> _edits;  // oldest first
    std::size_t _done = 0;
    std::uint64_t _serial = 0;  // edits in effect; those after them can be redone
    std::optional<Recording> _recording;
    std::filesystem::path _document;
};

}  // namespace ombrix
