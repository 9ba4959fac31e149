#include "recorder/recording_journal.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "models/json.h"
#include "utils/atomic_file.h"
#include "utils/private_files.h"
#include "utils/text.h"
#include "utils/utf8.h"

namespace ombrix {
namespace {

// The action's member of a document, screenshot path included, as one line.
std::string action_line_json(const ActionPtr& action) {
    Recording single;
    single.add_action(action);
    const Json document = Json::parse(single.to_json(true));
    return document["actions"][0].dump();
}

}  // namespace

RecordingJournal::RecordingJournal(const std::filesystem::path& session_dir, const Recording& recording)
    : _path(session_dir / FILE_NAME) {
    _file = open_private_file(_path);
    if (!_file) throw FileWriteError("Não foi possível criar o diário da gravação: " + path_utf8(_path));
    const std::string header = Json{{"journal", 1},
                                    {"name", recording.name},
                                    {"description", recording.description},
                                    {"started_at", recording.started_at}}
                                   .dump() +
                               "\n";
    std::fwrite(header.data(), 1, header.size(), _file);
    std::fflush(_file);
    _writer = std::thread([this] { run(); });
}

RecordingJournal::~RecordingJournal() {
    close();
}

void RecordingJournal::append(const ActionPtr& action) {
    if (!action) return;
    {
        std::lock_guard guard(_lock);
        if (_closing) return;
        _queue.push_back(action);
    }
    _wake.notify_one();
}

void RecordingJournal::run() {
    std::unique_lock guard(_lock);
    for (;;) {
        _wake.wait(guard, [this] { return _closing || !_queue.empty(); });
        while (!_queue.empty()) {
            const ActionPtr action = std::move(_queue.front());
            _queue.pop_front();
            guard.unlock();
            const std::string line = action_line_json(action) + "\n";
            std::fwrite(line.data(), 1, line.size(), _file);
            std::fflush(_file);  // a killed process keeps every finished line
            guard.lock();
        }
        if (_closing) return;
    }
}

void RecordingJournal::close() {
    {
        std::lock_guard guard(_lock);
        if (_closing && !_writer.joinable()) return;
        _closing = true;
    }
    _wake.notify_one();
    if (_writer.joinable()) _writer.join();
    if (_file) {
        std::fclose(_file);
        _file = nullptr;
    }
}

void RecordingJournal::finish() {
    close();
    std::error_code ignored;
    std::filesystem::remove(_path, ignored);
}

std::optional<Recording> read_journal(const std::filesystem::path& journal) {
    const auto text = read_file(journal);
    if (!text) return std::nullopt;
    const auto lines = split_lines(*text);
    if (lines.empty()) return std::nullopt;
    Recording recording;
    try {
        const Json header = Json::parse(std::string(lines.front()));
        if (!header.is_object() || !header.contains("journal")) return std::nullopt;
        recording.name = header.value("name", std::string("Nova Automação"));
        recording.description = header.value("description", std::string());
        recording.started_at = header.value("started_at", 0.0);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // One action per line, read by the document reader; a line torn by
        // a kill, or otherwise unreadable, is left out.
        try {
            Json document = Json::object();
            document["actions"] = Json::array({Json::parse(std::string(lines[i]))});
            Recording one = recording_from_dict(document);
            if (one.action_count() != 1) continue;
            // Variables of a live recording are what was typed into
            // password fields; the user marks others only later.
            const ActionPtr action = one.action_at(0);
            if (action->action_type == ActionType::TYPE_TEXT && action->is_variable) action->is_secret = true;
            recording.add_action(action);
        } catch (const std::exception&) {
        }
    }
    return recording;
}

std::vector<UnfinishedRecording> find_unfinished_recordings(const std::filesystem::path& screenshot_dir) {
    std::vector<UnfinishedRecording> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(screenshot_dir, error)) {
        if (!entry.is_directory(error) || entry.path().filename().string().rfind("session_", 0) != 0) continue;
        const auto journal = entry.path() / RecordingJournal::FILE_NAME;
        if (!std::filesystem::is_regular_file(journal, error)) continue;
        if (auto recording = read_journal(journal)) found.push_back({journal, std::move(*recording)});
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.recording.started_at < b.recording.started_at; });
    return found;
}

}  // namespace ombrix
