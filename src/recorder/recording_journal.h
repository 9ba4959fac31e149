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
    std::deque<ActionPtr> _queue;
    bool _closing = false;
    std::thread _writer;
};

// A journal left behind, read back.
struct UnfinishedRecording {
    std::filesystem::path journal;
    Recording recording;
};

// The journals under the session folders of `screenshot_dir`
// ("session_*/journal.jsonl"), oldest first. A torn or unreadable line is
// skipped; a journal without its first line is ignored.
std::vector<UnfinishedRecording> find_unfinished_recordings(const std::filesystem::path& screenshot_dir);

// Reads one journal; nothing when its first line is missing or unreadable.
std::optional<Recording> read_journal(const std::filesystem::path& journal);

}  // namespace ombrix
