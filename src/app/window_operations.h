#pragma once

// What the main window does to recordings and uploads, free of widgets so
// that it can be tested on its own and shared with the command line.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "models/json.h"
#include "models/recording.h"

namespace ombrix {

class PlatformClient;

// Reads a recording document from a file. Throws RecordingFormatError with
// the text to show when the file cannot be read, is not JSON or is not a
// recording document.
Recording open_recording_document(const std::filesystem::path& path);

// Removes the action at `index`; false (and nothing changed) when the
// index is outside the recording.
bool delete_recorded_action(Recording& recording, std::ptrdiff_t index);

// Marks the typed text at `index` as the variable `name` and adds a binding
// for the name when the recording has none yet (its label in title case,
// see variable_label; a secret when the text was typed into a password
// field). False when the index is outside the recording.
bool mark_action_as_variable(Recording& recording, std::ptrdiff_t index, const std::string& name);

// Gives each secret typed text (typed into a password field) whose variable
// has no binding yet a binding of type "secret", in action order.
void bind_secret_variables(Recording& recording);

// "EMAIL_USUARIO" -> "Email Usuario": underscores become spaces, a letter
// that starts the text or follows a non-letter is upper case, every other
// letter lower case.
std::string variable_label(std::string_view name);

// Where a stopped recording's document goes: "<name>_<yyyymmdd-hhmmss>.json"
// in `dir` (the start time; characters a file name cannot hold become "_"),
// with "_2", "_3", ... added while that name is taken.
std::filesystem::path new_recording_document_path(const std::filesystem::path& dir, const Recording& recording);

// Writes the document, screenshot paths included, atomically. Throws
// FileWriteError.
void save_recording_document(const std::filesystem::path& path, const Recording& recording);

// The upload's variable schema: one entry per variable of the recording
// (name, label, type, required: true), or nothing when it has none.
std::optional<Json> upload_variable_schema(const Recording* recording);

// The automation's name from the name field: trimmed, "Nova Automacao" when
// that leaves nothing.
std::string upload_name(std::string_view field);

// Everything an upload sends, gathered on the UI thread before the worker
// starts.
struct UploadRequest {
    std::string name;
    std::string description;
    std::string script;
    Json steps;  // the script's step manifest
    std::optional<Json> variable_schema;
};

UploadRequest make_upload_request(std::string_view name_field, std::string_view description_field,
                                  const std::string& script, const Recording* recording);

// Sends the request and returns the new automation's id as text
// ("desconhecido" when the answer has none). Throws PlatformError, also
// when the answer is JSON but not an object.
std::string upload_automation(PlatformClient& client, const UploadRequest& request);

}  // namespace ombrix
