#include "app/recording_documents.h"

#include <QDateTime>
#include <QString>
#include <QTextBoundaryFinder>

#include "utils/atomic_file.h"
#include "utils/text.h"
#include "utils/utf8.h"

namespace ombrix {

Recording open_recording_document(const std::filesystem::path& path) {
    std::string problem;
    const auto text = read_file(path, &problem);
    if (!text) throw RecordingFormatError(problem);
    return recording_from_json(*text);
}

bool delete_recorded_action(Recording& recording, std::ptrdiff_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= recording.action_count()) return false;
    recording.remove_action(index);
    return true;
}

bool mark_action_as_variable(Recording& recording, std::ptrdiff_t index, const std::string& name) {
    if (index < 0) return false;
    const ActionPtr action = recording.action_at(static_cast<std::size_t>(index));
    if (!action) return false;
    action->is_variable = true;
    action->variable_name = name;
    for (const auto& binding : recording.variables)
        if (binding.name == name) return true;
    VariableBinding binding;
    binding.name = name;
    binding.label = variable_label(name);
    if (action->is_secret) binding.var_type = "secret";
    recording.variables.push_back(std::move(binding));
    return true;
}

std::optional<std::string> typed_piece(const RecordedAction& action) {
    if (action.action_type == ActionType::TYPE_TEXT) {
        if (action.is_variable || action.is_secret) return std::nullopt;
        return action.text;
    }
    if (action.action_type != ActionType::PRESS_KEYS || action.keys.size() != 2 || action.keys[0] != "shift")
        return std::nullopt;
    // A chord names the key, not what Shift made of it: only a letter is
    // known to have typed its capital (Shift with a digit or a sign types
    // what the keyboard's layout says).
    const std::u32string character = utf8_code_points(action.keys[1]);
    if (character.size() != 1) return std::nullopt;
    const QString key = QString::fromStdString(action.keys[1]);
    if (key.isEmpty() || !key.at(0).isLetter()) return std::nullopt;
    return key.toUpper().toStdString();
}

std::optional<std::pair<std::size_t, std::size_t>> typing_run(const Recording& recording, std::size_t index) {
    const auto actions = recording.actions();
    if (index >= actions.size() || !typed_piece(*actions[index])) return std::nullopt;
    const std::string& window = actions[index]->window_title;
    const auto joins = [&](std::size_t i) {
        return actions[i]->window_title == window && typed_piece(*actions[i]).has_value();
    };
    std::size_t first = index, last = index;
    while (first > 0 && joins(first - 1)) --first;
    while (last + 1 < actions.size() && joins(last + 1)) ++last;
    if (first == last) return std::nullopt;
    return std::make_pair(first, last);
}

std::optional<std::string> joined_typing(const Recording& recording, std::size_t index) {
    const auto run = typing_run(recording, index);
    if (!run) return std::nullopt;
    const auto actions = recording.actions();
    std::string text;
    for (std::size_t i = run->first; i <= run->second; ++i) text += *typed_piece(*actions[i]);
    return text;
}

void bind_secret_variables(Recording& recording) {
    const auto actions = recording.actions();
    for (std::size_t i = 0; i < actions.size(); ++i)
        if (actions[i]->is_secret && actions[i]->is_variable)
            mark_action_as_variable(recording, static_cast<std::ptrdiff_t>(i), actions[i]->variable_name);
}

std::string variable_label(std::string_view name) {
    // Qt's case mapping knows every script; letters outside the basic plane
    // arrive as surrogate pairs and count as letters through their code point.
    const std::u32string text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toStdU32String();
    QString label;
    bool after_letter = false;
    for (char32_t c : text) {
        if (c == U'_') c = U' ';
        const bool letter = QChar::isLetter(c);
        QString piece = QString::fromUcs4(&c, 1);
        if (letter) piece = after_letter ? piece.toLower() : piece.toUpper();
        label += piece;
        after_letter = letter;
    }
    return label.toStdString();
}

namespace {

// The longest start of `text` of at most `budget` bytes in UTF-8 that ends
// between two characters as the reader sees them (never inside a
// character, nor between a letter and its accents).
QString cut_to_bytes(const QString& text, std::size_t budget) {
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    std::size_t bytes = 0;
    for (qsizetype next = characters.toNextBoundary(); next != -1; next = characters.toNextBoundary()) {
        bytes += static_cast<std::size_t>(text.mid(end, next - end).toUtf8().size());
        if (bytes > budget) break;
        end = next;
    }
    return text.left(end);
}

}  // namespace

std::filesystem::path new_recording_document_path(const std::filesystem::path& dir, const Recording& recording) {
    QString stem = QString::fromStdString(recording.name).trimmed();
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    for (QChar& c : stem)
        if (c.unicode() < 0x20 || forbidden.contains(c)) c = QLatin1Char('_');
    stem = cut_to_bytes(stem, DOCUMENT_NAME_BYTES).trimmed();
    if (stem.isEmpty() || stem == QLatin1String(".") || stem == QLatin1String("..")) stem = QStringLiteral("gravacao");
    const QString when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(recording.started_at * 1000.0))
                             .toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const std::string base = (stem + QLatin1Char('_') + when).toStdString();
    std::filesystem::path candidate = dir / utf8_path(base + ".json");
    for (int n = 2; std::filesystem::exists(candidate); ++n)
        candidate = dir / utf8_path(base + "_" + std::to_string(n) + ".json");
    return candidate;
}

void save_recording_document(const std::filesystem::path& path, const Recording& recording) {
    write_file_atomically(path, recording.to_json(true));
}

}  // namespace ombrix
