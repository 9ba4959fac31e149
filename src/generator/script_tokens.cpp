#include "generator/script_tokens.h"

#include <QChar>
#include <QString>
#include <algorithm>
#include <array>
#include <stdexcept>

#include "utils/text.h"
#include "utils/utf8.h"

namespace ombrix {
namespace {

// Variables Robot Framework defines whose names are not words.
constexpr std::array<std::u32string_view, 3> SPECIAL_VARIABLES = {U"/", U":", U"\\n"};

// Statements whose NAME token names a keyword that is resolved with
// variables before it is looked up, even in a dry run.
constexpr std::array<std::string_view, 8> NAMED_BY_SETTING = {
    "SUITE SETUP", "SUITE TEARDOWN", "TEST SETUP", "TEST TEARDOWN", "TEST TEMPLATE", "SETUP", "TEARDOWN", "TEMPLATE",
};

// The line breaks of Python's str.splitlines, which Robot Framework reads
// lines with.
bool is_line_break(char32_t c) {
    return c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' || c == 0x1C || c == 0x1D || c == 0x1E || c == 0x85 ||
           c == 0x2028 || c == 0x2029;
}

bool is_format(char32_t c) {
    return QChar::category(c) == QChar::Other_Format;
}

bool is_name_character(char32_t c) {
    if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_';
    return QChar::isLetter(c) || QChar::category(c) == QChar::Number_DecimalDigit;
}

bool plain_name(std::u32string_view body) {
    if (std::find(SPECIAL_VARIABLES.begin(), SPECIAL_VARIABLES.end(), body) != SPECIAL_VARIABLES.end()) return true;
    if (body.empty() || body.front() == U' ' || body.back() == U' ') return false;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == U' ') {
            if (body[i + 1] == U' ') return false;
            continue;
        }
        if (!is_name_character(body[i])) return false;
    }
    return true;
}

std::string utf8_of(std::u32string_view text) {
    return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

// The variable starting at `start`, for a message.
std::string excerpt(std::u32string_view text, std::size_t start, std::size_t end) {
    constexpr std::size_t MAX = 60;
    const std::size_t length = std::max(std::min(end, text.size()), start) - start;
    return utf8_of(text.substr(start, std::min(length, MAX))) + (length > MAX ? "…" : "");
}

std::string joined_values(const Json& statement) {
    std::string out;
    for (const auto& token : statement) out += (out.empty() ? "" : "    ") + token.at(1).get<std::string>();
    return out;
}

bool allowed_library_statement(const Json& statement) {
    // LIBRARY, NAME, then the arguments (an alias comes as AS and NAME).
    if (statement.size() < 2 || statement[1].at(0) != "NAME") return false;
    std::vector<std::string> arguments;
    for (std::size_t i = 2; i < statement.size(); ++i) {
        if (statement[i].at(0) != "ARGUMENT") return false;
        arguments.push_back(statement[i].at(1).get<std::string>());
    }
    return is_allowed_import(statement[1].at(1).get<std::string>(), arguments);
}

bool has_variable_start(std::string_view value) {
    for (std::size_t i = 0; i + 1 < value.size(); ++i) {
        if (value[i + 1] == '{' && (value[i] == '$' || value[i] == '@' || value[i] == '&' || value[i] == '%'))
            return true;
    }
    return false;
}

// The first problem of one statement, or empty.
std::string statement_problem(const Json& statement) {
    const std::string type = statement.at(0).at(0).get<std::string>();
    if (type == "CONFIG") return "configures a language: " + joined_values(statement);
    if (type == "LIBRARY" && !allowed_library_statement(statement)) return "imports " + joined_values(statement);
    if (type == "RESOURCE" || type == "VARIABLES") return "imports " + joined_values(statement);
    const bool names_keyword =
        std::find(NAMED_BY_SETTING.begin(), NAMED_BY_SETTING.end(), type) != NAMED_BY_SETTING.end();
    for (const auto& token : statement) {
        const std::string value = token.at(1).get<std::string>();
        if (names_import_keyword(value)) return "imports at run time: " + joined_values(statement);
        if (names_keyword && token.at(0) == "NAME" && has_variable_start(value))
            return "names a keyword with a variable: " + value;
        if (std::string problem = variable_problem(value); !problem.empty()) return problem;
    }
    return {};
}

}  // namespace

std::string folded_name(std::string_view name) {
    const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))
                             .normalized(QString::NormalizationForm_KC)
                             .toCaseFolded()
                             .normalized(QString::NormalizationForm_KC);
    std::u32string kept;
    for (const char32_t c : text.toStdU32String()) {
        if (c == U'_' || QChar::isSpace(c) || is_space_code_point(c) || is_format(c)) continue;
        kept.push_back(c);
    }
    return utf8_of(kept);
}

std::string variable_problem(std::string_view value) {
    const std::u32string text = utf8_code_points(value);
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const char32_t sign = text[i];
        if (text[i + 1] != U'{' || (sign != U'$' && sign != U'@' && sign != U'&' && sign != U'%')) continue;
        const std::size_t close = text.find(U'}', i + 2);
        const std::size_t after = close == std::u32string::npos ? text.size() : close + 1;
        if (sign == U'%') return "reads the environment: " + excerpt(text, i, after);
        if (i + 2 < text.size() && text[i + 2] == U'{') return "evaluates Python: " + utf8_of(text.substr(i, 3));
        if (close == std::u32string::npos || !plain_name(std::u32string_view(text).substr(i + 2, close - i - 2)))
            return "uses a variable that is not a plain name: " + excerpt(text, i, after);
        // Items: ${NAME}[literal], as often as they come.
        std::size_t end = after;
        while (end < text.size() && text[end] == U'[') {
            const std::size_t item_end = text.find(U']', end + 1);
            if (item_end == std::u32string::npos) break;
            const auto item = std::u32string_view(text).substr(end + 1, item_end - end - 1);
            if (item.find_first_of(U"{}[") != std::u32string_view::npos)
                return "uses a variable that is not a plain name: " + excerpt(text, i, item_end + 1);
            end = item_end + 1;
        }
        i = end - 1;
    }
    return {};
}

std::vector<UnsafeUse> language_lines(std::string_view script) {
    std::vector<UnsafeUse> found;
    const std::u32string text = utf8_code_points(script);
    int number = 1;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = start;
        while (end < text.size() && !is_line_break(text[end])) ++end;
        std::size_t first = start;
        while (first < end && (QChar::isSpace(text[first]) || is_space_code_point(text[first]) ||
                               is_format(text[first]) || text[first] == U'|'))
            ++first;
        const std::u32string_view head =
            std::u32string_view(text).substr(first, std::min<std::size_t>(end - first, 40));
        if (folded_name(utf8_of(head)).starts_with("language:")) {
            found.push_back({number, "configures a language: " + utf8_of(std::u32string_view(text).substr(
                                                                     first, std::min<std::size_t>(end - first, 80)))});
        }
        if (end >= text.size()) break;
        // "\r\n" is one break.
        start = end + (text[end] == U'\r' && end + 1 < text.size() && text[end + 1] == U'\n' ? 2 : 1);
        ++number;
    }
    return found;
}

bool names_import_keyword(std::string_view name) {
    const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))
                             .normalized(QString::NormalizationForm_KC)
                             .toCaseFolded()
                             .normalized(QString::NormalizationForm_KC);
    // Words as Robot Framework would see them: "_" and every blank part
    // words, invisible format characters do not.
    std::vector<std::u32string> words(1);
    for (const char32_t c : text.toStdU32String()) {
        if (is_format(c)) continue;
        if (c == U'.') {
            words.assign(1, {});  // BuiltIn.Import Library: the name after the last qualifier
        } else if (c == U'_' || QChar::isSpace(c) || is_space_code_point(c)) {
            if (!words.back().empty()) words.emplace_back();
        } else {
            words.back().push_back(c);
        }
    }
    if (words.back().empty()) words.pop_back();
    // Robot Framework strips one BDD prefix; any number of them is stripped
    // here.
    static constexpr std::array<std::u32string_view, 5> BDD = {U"given", U"when", U"then", U"and", U"but"};
    std::size_t first = 0;
    while (first + 1 < words.size() && std::find(BDD.begin(), BDD.end(), words[first]) != BDD.end()) ++first;
    std::u32string joined;
    for (std::size_t i = first; i < words.size(); ++i) joined += words[i];
    return joined == U"importlibrary" || joined == U"importresource" || joined == U"importvariables";
}

bool TokenReading::add(std::string_view line) {
    if (utf8_trim(line).empty()) return true;
    // More problems than these tell nothing new.
    constexpr std::size_t ENOUGH = 50;
    const Json item = Json::parse(line, nullptr, false);
    try {
        if (item.is_discarded() || !item.is_object()) throw std::runtime_error("not a JSON object");
        if (_ended) throw std::runtime_error("a line after the end");
        if (item.contains("statement")) {
            const Json& statement = item.at("statement");
            if (!statement.is_array()) throw std::runtime_error("a statement that is not a list");
            if (!statement.empty()) {
                if (std::string problem = statement_problem(statement); !problem.empty())
                    _found.push_back({statement.at(0).at(2).get<int>(), std::move(problem)});
            }
        } else if (item.contains("language")) {
            _found.push_back({1, "configures a language: " + item.at("language").get<std::string>()});
        } else if (item.contains("error")) {
            _found.push_back({0, "cannot be read by Robot Framework: " + item.at("error").get<std::string>()});
        } else if (item.contains("end")) {
            _ended = true;
        } else {
            throw std::runtime_error("an unknown line");
        }
    } catch (const std::exception& error) {
        _broken = error.what();
        return false;
    }
    return _found.size() < ENOUGH;
}

std::vector<UnsafeUse> TokenReading::problems() const {
    if (!_broken.empty())
        return {{0, "could not be checked: Robot Framework's reading was not understood (" + _broken + ")"}};
    std::vector<UnsafeUse> found = _found;
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.line < b.line; });
    if (!_ended && found.empty()) return {{0, "could not be checked: Robot Framework's reading of it ended early"}};
    return found;
}

std::vector<UnsafeUse> unsafe_token_uses(std::string_view reading) {
    TokenReading judged;
    for (const std::string_view line : split_lines(reading)) {
        if (!judged.add(line)) break;
    }
    return judged.problems();
}

}  // namespace ombrix
