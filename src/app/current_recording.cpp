#include "app/current_recording.h"

#include <algorithm>
#include <system_error>

#include "app/recording_documents.h"
#include "models/secret_copies.h"
#include "utils/atomic_file.h"
#include "utils/private_files.h"
#include "utils/text.h"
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
    _edits.clear();
    _done = 0;
    ++_serial;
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
    if (!_recording || index < 0) return false;
    const ActionPtr action = _recording->action_at(static_cast<std::size_t>(index));
    if (!action || !delete_recorded_action(*_recording, index)) return false;
    _record({"remoção da ação " + std::to_string(index + 1),
             [index, action](Recording& r) { r.insert_action(index, action); },
             [index](Recording& r) { r.remove_action(index); }});
    return true;
}

namespace {

// What marking a variable changes: the action's mark and the bindings.
struct VariableState {
    bool is_variable = false;
    std::string name;
    std::vector<VariableBinding> bindings;

    static VariableState of(const Recording& r, const RecordedAction& action) {
        return {action.is_variable, action.variable_name, r.variables};
    }
    void put(Recording& r, RecordedAction& action) const {
        action.is_variable = is_variable;
        action.variable_name = name;
        r.variables = bindings;
    }
};

}  // namespace

bool CurrentRecording::mark_variable(std::ptrdiff_t index, const std::string& name) {
    if (!_recording || index < 0) return false;
    const ActionPtr action = _recording->action_at(static_cast<std::size_t>(index));
    if (!action) return false;
    const VariableState before = VariableState::of(*_recording, *action);
    if (!mark_action_as_variable(*_recording, index, name)) return false;
    const VariableState after = VariableState::of(*_recording, *action);
    _record({"variável da ação " + std::to_string(index + 1),
             [action, before](Recording& r) { before.put(r, *action); },
             [action, after](Recording& r) { after.put(r, *action); }});
    return true;
}

namespace {

// The typed text a secret replaced, wiped when the last edit holding it goes.
struct KeptText {
    std::string text;
    ~KeptText() { wipe(text); }
};

// SENHA, SENHA_2, ...: the first name no variable and no action has.
std::string free_secret_name(const Recording& recording) {
    const auto taken = [&](const std::string& name) {
        for (const auto& binding : recording.variables)
            if (binding.name == name) return true;
        for (const auto& action : recording.actions())
            if (action->is_variable && action->variable_name == name) return true;
        return false;
    };
    std::string name = "SENHA";
    for (int n = 2; taken(name); ++n) name = "SENHA_" + std::to_string(n);
    return name;
}

}  // namespace

namespace {

// What of one action can hold a copy of a secret, and its screenshot
// choice; taken before and after an edit so that undo and redo swap them.
struct CopiesState {
    ActionPtr action;
    std::string text, window_title, window_locator;
    std::shared_ptr<const ElementInfo> element;
    KeptMembers kept_members;
    bool send_screenshot = true;

    bool operator==(const CopiesState&) const = default;
    static CopiesState of(const ActionPtr& action) {
        return {action,
                action->text,
                action->window_title,
                action->window_locator(),
                action->element(),
                action->kept_members,
                action->send_screenshot};
    }
    void put() const {
        action->text = text;
        action->window_title = window_title;
        if (action->window_locator() != window_locator) action->replace_window_locator(window_locator);
        if (action->element() != element) action->replace_element(element);
        action->kept_members = kept_members;
        action->send_screenshot = send_screenshot;
    }
};

KeptMembers members_without_secret(const KeptMembers& members, std::string_view secret) {
    KeptMembers out = members;
    for (auto& member : out) member.value = json_without_secret(member.value, secret);
    return out;
}

// Every other copy of `secret` in the recording goes; the pictures taken
// from the secret's action on in its window (until the window changes) may
// show it in clear and are held back from the model. The states before and
// after, for the actions that changed.
std::pair<std::vector<CopiesState>, std::vector<CopiesState>> take_copies_out(Recording& recording,
                                                                              std::size_t secret_index,
                                                                              std::string_view secret) {
    std::vector<CopiesState> before, after;
    const auto actions = recording.actions();
    const std::string window = actions[secret_index]->window_title;
    bool same_window = true;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const ActionPtr& action = actions[i];
        CopiesState state = CopiesState::of(action);
        CopiesState changed = state;
        if (i != secret_index) changed.text = without_secret(state.text, secret);
        changed.window_title = without_secret(state.window_title, secret);
        changed.window_locator = without_secret(state.window_locator, secret);
        if (state.element)
            if (auto element = element_without_secret(*state.element, secret)) changed.element = std::move(element);
        changed.kept_members = members_without_secret(state.kept_members, secret);
        if (i >= secret_index && same_window) {
            if (action->window_title != window) {
                same_window = false;
            } else if (!action->screenshot_path.empty()) {
                changed.send_screenshot = false;
            }
        }
        if (changed == state) continue;
        changed.put();
        before.push_back(std::move(state));
        after.push_back(std::move(changed));
    }
    recording.kept_members = members_without_secret(recording.kept_members, secret);
    return {std::move(before), std::move(after)};
}

}  // namespace

std::optional<std::string> CurrentRecording::mark_secret(std::ptrdiff_t index) {
    if (!_recording || index < 0) return std::nullopt;
    const ActionPtr action = _recording->action_at(static_cast<std::size_t>(index));
    if (!action || action->action_type != ActionType::TYPE_TEXT || action->is_secret) return std::nullopt;
    const VariableState before = VariableState::of(*_recording, *action);
    const std::string name = free_secret_name(*_recording);
    auto kept = std::make_shared<KeptText>();
    kept->text = action->text;
    const KeptMembers recording_members = _recording->kept_members;
    // The copies go first, while the text still says what to look for.
    auto [copies_before, copies_after] = take_copies_out(*_recording, static_cast<std::size_t>(index), kept->text);
    const KeptMembers recording_members_after = _recording->kept_members;
    wipe(action->text);
    action->is_secret = true;
    mark_action_as_variable(*_recording, index, name);
    const VariableState after = VariableState::of(*_recording, *action);
    _record({"senha na ação " + std::to_string(index + 1),
             [action, before, kept, copies_before, recording_members](Recording& r) {
                 for (const auto& state : copies_before) state.put();
                 r.kept_members = recording_members;
                 before.put(r, *action);
                 action->is_secret = false;
                 action->text = kept->text;
             },
             [action, after, copies_after, recording_members_after](Recording& r) {
                 for (const auto& state : copies_after) state.put();
                 r.kept_members = recording_members_after;
                 after.put(r, *action);
                 action->is_secret = true;
                 wipe(action->text);
             }});
    return name;
}

std::optional<std::string> CurrentRecording::join_text(std::ptrdiff_t index) {
    if (!_recording || index < 0) return std::nullopt;
    const auto run = typing_run(*_recording, static_cast<std::size_t>(index));
    if (!run) return std::nullopt;
    const auto [first, last] = *run;
    const auto all = _recording->actions();
    std::vector<ActionPtr> pieces(all.begin() + static_cast<std::ptrdiff_t>(first),
                                  all.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    auto joined = std::make_shared<RecordedAction>(ActionType::TYPE_TEXT, pieces.front()->timestamp);
    joined->window_title = pieces.front()->window_title;
    for (const auto& piece : pieces) {
        joined->text += *typed_piece(*piece);
        // The first typed text's picture and note speak for the whole.
        if (piece->action_type == ActionType::TYPE_TEXT && joined->screenshot_path.empty()) {
            joined->screenshot_path = piece->screenshot_path;
            joined->field_note = piece->field_note;
        }
    }
    if (joined->screenshot_path.empty()) joined->screenshot_path = pieces.front()->screenshot_path;
    const auto at = static_cast<std::ptrdiff_t>(first);
    const auto put_pieces = [at, pieces](Recording& r) {
        for (std::size_t i = 0; i < pieces.size(); ++i) r.insert_action(at + static_cast<std::ptrdiff_t>(i), pieces[i]);
    };
    const auto take_pieces = [at, count = pieces.size()](Recording& r) {
        for (std::size_t i = 0; i < count; ++i) r.remove_action(at);
    };
    take_pieces(*_recording);
    _recording->insert_action(at, joined);
    _record({"junção das ações " + std::to_string(first + 1) + " a " + std::to_string(last + 1),
             [at, put_pieces](Recording& r) {
                 r.remove_action(at);
                 put_pieces(r);
             },
             [at, take_pieces, joined](Recording& r) {
                 take_pieces(r);
                 r.insert_action(at, joined);
             }});
    return joined->text;
}

std::optional<std::size_t> CurrentRecording::mark_joined_variable(std::ptrdiff_t index, const std::string& name) {
    if (!_recording || index < 0) return std::nullopt;
    const auto run = typing_run(*_recording, static_cast<std::size_t>(index));
    if (!run || !join_text(index)) return std::nullopt;
    const auto at = static_cast<std::ptrdiff_t>(run->first);
    if (!mark_variable(at, name)) {
        undo();
        _edits.pop_back();
        return std::nullopt;
    }
    // The join and the name are one edit for undo and redo.
    Edit name_edit = std::move(_edits.back());
    _edits.pop_back();
    Edit join_edit = std::move(_edits.back());
    _edits.pop_back();
    _done = _edits.size();
    _record({"variável da ação " + std::to_string(run->first + 1) + " (texto juntado)",
             [join = join_edit.undo, unname = name_edit.undo](Recording& r) {
                 unname(r);
                 join(r);
             },
             [join = join_edit.redo, rename = name_edit.redo](Recording& r) {
                 join(r);
                 rename(r);
             }});
    return run->first;
}

bool CurrentRecording::set_screenshot_choices(std::ptrdiff_t index, bool send, std::vector<PixelRect> cover) {
    if (!_recording || index < 0) return false;
    const ActionPtr action = _recording->action_at(static_cast<std::size_t>(index));
    if (!action || action->screenshot_path.empty()) return false;
    if (action->send_screenshot == send && action->cover == cover) return false;
    const std::string what = action->send_screenshot != send
                                 ? (send ? "envio da captura da ação " : "captura retida na ação ")
                                 : "áreas cobertas na ação ";
    auto before = std::make_pair(action->send_screenshot, action->cover);
    auto after = std::make_pair(send, std::move(cover));
    action->send_screenshot = after.first;
    action->cover = after.second;
    _record({what + std::to_string(index + 1),
             [action, before](Recording&) {
                 action->send_screenshot = before.first;
                 action->cover = before.second;
             },
             [action, after](Recording&) {
                 action->send_screenshot = after.first;
                 action->cover = after.second;
             }});
    return true;
}

void CurrentRecording::_record(Edit edit) {
    _edits.resize(_done);  // what was undone can no longer be redone
    _edits.push_back(std::move(edit));
    if (_edits.size() > MAX_UNDO) _edits.erase(_edits.begin());
    _done = _edits.size();
}

std::optional<std::string> CurrentRecording::undo() {
    if (!_recording || !can_undo()) return std::nullopt;
    const Edit& edit = _edits[--_done];
    edit.undo(*_recording);
    return edit.description;
}

std::optional<std::string> CurrentRecording::redo() {
    if (!_recording || !can_redo()) return std::nullopt;
    const Edit& edit = _edits[_done++];
    edit.redo(*_recording);
    return edit.description;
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
