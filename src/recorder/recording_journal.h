#pragma once

// A running recording's journal: every action, as soon as the session holds
// it, is appended as one JSON line to "journal.jsonl" in the session's
// folder, so that a crash or a killed program leaves the recording behind.
// The first line names the run. The writes happen on a thread of the
// journal's own (never on the hook threads) and each line is flushed to
// the file at once. When the recording's document has been saved the
// journal is removed; one left behind is a recording to offer back.

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "models/recording.h"

namespace ombrix {

class RecordingJournal {
public:
    static constexpr const char* FILE_NAME = "journal.jsonl";

    // Creates the journal in `session_dir` with its first line. Throws
    // FileWriteError when the file cannot be created.
    RecordingJournal(const std::filesystem::path& session_dir, const Recording& recording);
    ~RecordingJournal();
    RecordingJournal(const RecordingJournal&) = delete;
    RecordingJournal& operator=(const RecordingJournal&) = delete;

    // Any thread; returns at once.
    void append(const ActionPtr& action);
    // An action already appended has changed (its element or its window's
    // locator arrived): it is written again, as a line that replaces the
    // first when the journal is read back. Any thread; returns at once.
    void append_update(const ActionPtr& action);
    // Writes what is queued and closes the file.
    void close();
    // Closes and removes the file: the recording is safe elsewhere.
    void finish();

    const std::filesystem::path& path() const { return _path; }

private:
    void run();

    std::filesystem::path _path;
    std::FILE* _file = nullptr;
    std::mutex _lock;
    std::condition_variable _wake;
    struct Entry {
        ActionPtr action;
        bool update = false;
    };
    std::deque<Entry> _queue;
    // The writer's numbers of the actions written so far, in line order;
    // the actions live in the recording for as long as the journal does.
    std::unordered_map<const RecordedAction*, std::size_t> _numbers;
    bool _closing = false;
    std::thread _writer;
};

// A journal left behind, read back.
struct UnfinishedRecording {
    std::filesystem::path journal;
    Recording recording;
    // Why its document could not be written when it was last recovered;
    // empty when that was never tried or never failed.
    std::string earlier_failure;
};

// Beside a journal: why its recovery failed (see UnfinishedRecording), and
// the name a journal is kept under once it has failed twice; such a journal
// is no longer offered.
inline constexpr const char* RECOVERY_FAILURE_FILE_NAME = "recovery_failure.txt";
inline constexpr const char* KEPT_ASIDE_JOURNAL_NAME = "journal.kept-aside.jsonl";

// An update line is an action's line with the member "update": the number
// of the action line it replaces, counted from 0 over the action lines.

// The journals under the session folders of `screenshot_dir`
// ("session_*/journal.jsonl"), oldest first. A torn or unreadable line is
// skipped; a journal without its first line is ignored.
std::vector<UnfinishedRecording> find_unfinished_recordings(const std::filesystem::path& screenshot_dir);

// Reads one journal; nothing when its first line is missing or unreadable.
std::optional<Recording> read_journal(const std::filesystem::path& journal);

}  // namespace ombrix
