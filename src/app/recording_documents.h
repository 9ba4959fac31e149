#pragma once

// Recording documents: opening, saving under a name of their own, and the
// edits the window makes to a recording (delete an action, name a
// variable). Free of widgets, shared with the command line.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "models/recording.h"

namespace ombrix {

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

// What an action types, when it is a piece of typing that can be joined
// with its neighbours: the text of a typed text in clear (no variable, no
// secret), or the capital a Shift chord with a letter typed ("shift" and
// "m": "M" of "Maria"). Nothing for any other action.
std::optional<std::string> typed_piece(const RecordedAction& action);

// The run of pieces of typing around `index` in the same window, as
// [first, last]; nothing when the action is none or stands alone.
std::optional<std::pair<std::size_t, std::size_t>> typing_run(const Recording& recording, std::size_t index);
// What that run types as one text ("Maria da Silva"); nothing without a run.
std::optional<std::string> joined_typing(const Recording& recording, std::size_t index);

// "EMAIL_USUARIO" -> "Email Usuario": underscores become spaces, a letter
// that starts the text or follows a non-letter is upper case, every other
// letter lower case.
std::string variable_label(std::string_view name);

// Where a stopped recording's document goes: "<name>_<yyyymmdd-hhmmss>.json"
// in `dir` (the start time; characters a file name cannot hold become "_"),
// with "_2", "_3", ... added while that name is taken. The name part is cut
// to DOCUMENT_NAME_BYTES bytes of UTF-8 between two characters, so that the
// whole file name stays well below the 255 bytes (or UTF-16 units) of the
// file systems the program runs on.
inline constexpr std::size_t DOCUMENT_NAME_BYTES = 150;
std::filesystem::path new_recording_document_path(const std::filesystem::path& dir, const Recording& recording);

// Writes the document, screenshot paths included, atomically. Throws
// FileWriteError.
void save_recording_document(const std::filesystem::path& path, const Recording& recording);

}  // namespace ombrix
