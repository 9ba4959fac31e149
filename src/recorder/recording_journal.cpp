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

constexpr const char* UPDATE_MEMBER = "update";

// The action's member of a document, screenshot path included.
Json action_member(const ActionPtr& action) {
    Recording single;
    single.add_action(action);
    Json document = Json::parse(single.to_json(true));
    return std::move(document["actions"][0]);
}

// One journal line read as an action; nothing when it is not one.
ActionPtr action_from_line(Json line) {
    Json document = Json::object();
    document["actions"] = Json::array({std::move(line)});
    Recording one = recording_from_dict(document);
    if (one.action_count() != 1) return nullptr;
    // Variables of a live recording are what was typed into password
    // fields; the user marks others only later.
    const ActionPtr action = one.action_at(0);
    if (action->action_type == ActionType::TYPE_TEXT && action->is_variable) action->is_secret = true;
    return action;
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
        _queue.push_back({action, false});
    }
    _wake.notify_one();
}

void RecordingJournal::append_update(const ActionPtr& action) {
    if (!action) return;
    {
        std::lock_guard guard(_lock);
        if (_closing) return;
        _queue.push_back({action, true});
    }
    _wake.notify_one();
}

void RecordingJournal::run() {
    std::unique_lock guard(_lock);
    for (;;) {
        _wake.wait(guard, [this] { return _closing || !_queue.empty(); });
        while (!_queue.empty()) {
            const Entry entry = std::move(_queue.front());
            _queue.pop_front();
            guard.unlock();
            Json member = action_member(entry.action);
            bool write = true;
            if (entry.update) {
                // The action's own line comes first in the queue, so its
                // number is known.
                const auto number = _numbers.find(entry.action.get());
                write = number != _numbers.end();
                if (write) member[UPDATE_MEMBER] = number->second;
            } else {
                _numbers.emplace(entry.action.get(), _numbers.size());
            }
            if (write) {
                const std::string line = member.dump() + "\n";
                std::fwrite(line.data(), 1, line.size(), _file);
                std::fflush(_file);  // a killed process keeps every finished line
            }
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
    // One action per line, read by the document reader; a line torn by a
    // kill, or otherwise unreadable, is left out but keeps its number (only
    // the last line can be torn).
    std::vector<ActionPtr> actions;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        Json line;
        try {
            line = Json::parse(std::string(lines[i]));
        } catch (const std::exception&) {
            actions.push_back(nullptr);
            continue;
        }
        if (line.is_object() && line.contains(UPDATE_MEMBER)) {
            const Json number = line[UPDATE_MEMBER];
            line.erase(UPDATE_MEMBER);
            if (!number.is_number_unsigned() || number.get<std::size_t>() >= actions.size()) continue;
            try {
                if (ActionPtr updated = action_from_line(std::move(line)))
                    actions[number.get<std::size_t>()] = std::move(updated);
            } catch (const std::exception&) {
            }
            continue;
        }
        try {
            actions.push_back(action_from_line(std::move(line)));
        } catch (const std::exception&) {
            actions.push_back(nullptr);
        }
    }
    for (auto& action : actions)
        if (action) recording.add_action(std::move(action));
    return recording;
}

std::vector<UnfinishedRecording> find_unfinished_recordings(const std::filesystem::path& screenshot_dir) {
    std::vector<UnfinishedRecording> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(screenshot_dir, error)) {
        if (entry.path().filename().string().rfind("session_", 0) != 0) continue;
        // Only what this user left, in a folder no one else could have
        // planted or changed, and not through a link.
        if (!is_own_private_directory(entry.path())) continue;
        const auto journal = entry.path() / RecordingJournal::FILE_NAME;
        if (!is_own_regular_file(journal)) continue;
        auto recording = read_journal(journal);
        if (!recording) continue;
        std::string failure;
        if (const auto text = read_file(entry.path() / RECOVERY_FAILURE_FILE_NAME)) failure = *text;
        found.push_back({journal, std::move(*recording), std::move(failure)});
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.recording.started_at < b.recording.started_at; });
    return found;
}

}  // namespace ombrix
