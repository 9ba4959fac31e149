#pragma once

// A recording: the ordered actions, the variables the user defined on typed
// text, and the recording document (JSON) written from it and read into it.

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "models/actions.h"
#include "utils/errors.h"

namespace ombrix {

// A document that is not a recording; what() names the cause.
class RecordingFormatError : public UserError {
public:
    using UserError::UserError;
};

struct VariableBinding {
    std::string name;
    std::string label;
    std::string var_type = "config";
    bool required = true;
    std::string default_value;
    KeptMembers kept_members;  // of the document's variable, unknown to the program
    bool operator==(const VariableBinding&) const = default;
};

class Recording {
public:
    Recording() = default;
    // Copies take a consistent snapshot of the source's actions; the lock
    // itself is never copied.
    Recording(const Recording& other);
    Recording(Recording&& other) noexcept;
    Recording& operator=(const Recording& other);
    Recording& operator=(Recording&& other) noexcept;

    std::vector<VariableBinding> variables;  // UI thread only
    double started_at = 0.0;
    double stopped_at = 0.0;
    std::string name = "Nova Automação";  // UI thread only
    std::string description;              // UI thread only
    // The document's own members that the program does not know (this
    // program writes no "description": one read is kept here as well).
    KeptMembers kept_members;  // UI thread only

    // Seconds between start and stop, or since the start while running.
    double duration() const;

    // Appends under the lock; a null action is ignored.
    void add_action(ActionPtr action);
    // Out-of-range indexes are ignored.
    void remove_action(std::ptrdiff_t index);
    // Puts `action` at `index` (at the end when past it); a null action is
    // ignored.
    void insert_action(std::ptrdiff_t index, ActionPtr action);
    std::size_t action_count() const;
    // The action at `index`, or null when out of range.
    ActionPtr action_at(std::size_t index) const;
    // A copy of the list taken under the lock, for walking it.
    std::vector<ActionPtr> actions() const;

    Json to_dict() const;
    // The document as text: two-space indentation, members in document
    // order, non-ASCII characters unescaped. With `with_screenshot_paths`,
    // each action that has a screenshot also carries "screenshot_path" as
    // its last member, which the reader takes back.
    std::string to_json(bool with_screenshot_paths = false) const;
    // The recording as the model reads it: only the members the program
    // itself writes. No member of another tool (kept above), no
    // description, no field note, no screenshot choice, no path.
    std::string model_json() const;

private:
    mutable std::mutex _lock;
    std::vector<ActionPtr> _actions;
};

// Reads a parsed recording document. Throws RecordingFormatError naming the
// cause when the value is not a recording document; nothing is kept then.
Recording recording_from_dict(const Json& document);

// Parses `text` and reads it as above; text that is not JSON also throws
// RecordingFormatError.
Recording recording_from_json(std::string_view text);
// The same without copying the text when the string has room for 64 bytes
// past its end (read_file leaves it).
Recording recording_from_json(const std::string& text);
inline Recording recording_from_json(const char* text) {
    return recording_from_json(std::string_view(text));
}

}  // namespace ombrix
