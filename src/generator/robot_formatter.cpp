#include "generator/robot_formatter.h"

#include <QString>

#include <algorithm>
#include <set>

#include "utils/text.h"
#include "utils/utf8.h"

namespace ombrix {
namespace {

constexpr std::string_view SETTINGS = "*** Settings ***";
constexpr std::string_view VARIABLES = "*** Variables ***";
constexpr std::string_view TASKS = "*** Tasks ***";
constexpr std::string_view CHECKPOINT_LIBRARY =
    "Library           ../../python/checkpoint_library.py    completed_steps=${COMPLETED_STEPS}";

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}
bool starts_with(std::string_view text, std::string_view part) {
    return text.substr(0, part.size()) == part;
}

std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += lines[i];
    }
    return out;
}

std::string upper(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUpper().toStdString();
}

struct Reference {
    std::string_view name;
    bool assigned = false;  // followed by "=" or "    ="
};

// Every variable reference "${name}" of a line, left to right. One pass:
// a line may hold tens of thousands of them.
std::vector<Reference> references(std::string_view line) {
    std::vector<Reference> found;
    std::size_t pos = 0;
    while ((pos = line.find("${", pos)) != std::string_view::npos) {
        const auto close = line.find('}', pos + 2);
        if (close == std::string_view::npos) break;
        if (close == pos + 2) {  // "${}" is no reference; look further on
            ++pos;
            continue;
        }
        const std::string_view after = line.substr(close + 1);
        found.push_back(
            {line.substr(pos + 2, close - pos - 2), starts_with(after, "=") || starts_with(after, "    =")});
        pos = close + 1;
    }
    return found;
}

// The name of a reference that `text` starts with, or empty.
std::string_view leading_reference(std::string_view text) {
    if (!starts_with(text, "${")) return {};
    const auto close = text.find('}', 2);
    if (close == std::string_view::npos || close == 2) return {};
    return text.substr(2, close - 2);
}

// The name assigned by an indented "${name} =" line, or empty.
std::string_view local_assignment(std::string_view line) {
    const std::size_t indent = utf8_leading_space(line);
    if (indent == 0) return {};
    const std::string_view rest = line.substr(indent);
    const std::string_view name = leading_reference(rest);
    if (name.empty()) return {};
    const std::string_view after = rest.substr(name.size() + 3);
    const std::size_t blanks = utf8_leading_space(after);
    return after.substr(blanks, 1) == "=" ? name : std::string_view{};
}

std::string_view pattern_state(const Json& action, const char* pattern) {
    const auto element = action.find("element");
    if (element == action.end() || !element->is_object()) return {};
    const auto patterns = element->find("patterns");
    if (patterns == element->end() || !patterns->is_object()) return {};
    const auto value = patterns->find(pattern);
    return value == patterns->end() || value->is_null() ? std::string_view{} : std::string_view("present");
}

}  // namespace

std::vector<std::string> _check_variable_consistency(std::string_view script) {
    const auto lines = split_lines(script);

    std::set<std::string> declared;
    const auto header = std::find_if(lines.begin(), lines.end(), [](auto l) { return utf8_trim(l) == VARIABLES; });
    if (header != lines.end()) {
        for (auto it = header + 1; it != lines.end(); ++it) {
            const std::string_view trimmed = utf8_trim(*it);
            if (starts_with(trimmed, "***")) break;
            if (const auto name = leading_reference(trimmed); !name.empty()) declared.insert(upper(name));
        }
    }

    std::set<std::string> referenced;  // upper case, sorted by code point as UTF-8 bytes are
    bool in_variables = false;
    for (const std::string_view line : lines) {
        const std::string_view trimmed = utf8_trim(line);
        if (trimmed == VARIABLES) {
            in_variables = true;
            continue;
        }
        if (in_variables) {
            if (!starts_with(trimmed, "***")) continue;
            in_variables = false;
        }
        // A name assigned anywhere on the line ("${x}=" or "${x}    =") is
        // not a use of it on that line.
        const auto found = references(line);
        std::set<std::string_view> assigned_here;
        for (const auto& reference : found)
            if (reference.assigned) assigned_here.insert(reference.name);
        for (const auto& reference : found)
            if (!assigned_here.contains(reference.name)) referenced.insert(upper(reference.name));
    }

    std::set<std::string> assigned;
    for (const std::string_view line : lines)
        if (const auto name = local_assignment(line); !name.empty()) assigned.insert(upper(name));

    std::vector<std::string> warnings;
    for (const auto& name : referenced) {
        if (std::find(BUILTIN_VARIABLES.begin(), BUILTIN_VARIABLES.end(), name) != BUILTIN_VARIABLES.end()) continue;
        if (declared.count(name) || assigned.count(name)) continue;
        warnings.push_back("Warning: variable ${" + name + "} is referenced but not declared in *** Variables ***");
    }
    return warnings;
}

ScriptCheck validate_script(std::string_view script) {
    ScriptCheck check;
    const std::pair<std::string_view, const char*> required[] = {
        {SETTINGS, "Missing *** Settings *** section"},
        {TASKS, "Missing *** Tasks *** section"},
        {"checkpoint_library", "Missing checkpoint_library import"},
        {"COMPLETED_STEPS", "Missing COMPLETED_STEPS variable"},
        {"SCREENSHOT_DIR", "Missing SCREENSHOT_DIR variable"},
        {"Should Skip", "Missing Should Skip pattern in tasks"},
    };
    for (const auto& [text, issue] : required)
        if (!contains(script, text)) check.issues.emplace_back(issue);
    const auto lines = split_lines(script);
    // Robot Framework ignores what comes before the first section: there it
    // is a leftover (of a fence, of the model's prose), never script.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view trimmed = utf8_trim(lines[i]);
        if (starts_with(trimmed, "***")) break;
        if (trimmed.empty() || starts_with(trimmed, "#")) continue;
        check.issues.push_back("Line " + std::to_string(i + 1) +
                               ": Text before the first section header: " + std::string(trimmed.substr(0, 60)));
        break;
    }
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (starts_with(lines[i], "\t"))
            check.issues.push_back("Line " + std::to_string(i + 1) + ": Uses tab instead of spaces");
    for (auto& warning : _check_variable_consistency(script)) check.issues.push_back(std::move(warning));
    check.valid = check.issues.empty();
    return check;
}

std::string _inject_variable(std::string_view script, std::string_view variable, std::string_view default_value) {
    const auto views = split_lines(script);
    std::vector<std::string> lines(views.begin(), views.end());
    const auto header =
        std::find_if(lines.begin(), lines.end(), [](const auto& l) { return utf8_trim(l) == VARIABLES; });
    if (header == lines.end()) return std::string(script);
    std::size_t insert_at = static_cast<std::size_t>(header - lines.begin()) + 1;
    for (std::size_t i = insert_at; i < lines.size(); ++i) {
        const std::string_view trimmed = utf8_trim(lines[i]);
        if (starts_with(trimmed, "***")) break;
        if (starts_with(trimmed, "${")) insert_at = i + 1;
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert_at),
                 std::string(variable) + "    " + std::string(default_value));
    return join_lines(lines);
}

namespace {

// Robot Framework accepts RETURN only inside user keywords; in a task it
// fails the task. An indented RETURN in the Tasks section becomes a Pass
// Execution naming the step of the task's Should Skip line.
std::string replace_task_returns(const std::string& text) {
    const auto views = split_lines(text);
    std::vector<std::string> lines(views.begin(), views.end());
    bool in_tasks = false;
    std::string step;  // the current task's step id
    bool changed = false;
    for (auto& line : lines) {
        const std::string_view trimmed = utf8_trim(line);
        if (starts_with(trimmed, "***")) {
            in_tasks = trimmed == TASKS;
            step.clear();
            continue;
        }
        if (!in_tasks || trimmed.empty()) continue;
        const std::size_t indent = utf8_leading_space(line);
        if (indent == 0) {  // a task name starts the next task
            step.clear();
            continue;
        }
        if (const auto at = trimmed.find("Should Skip"); at != std::string_view::npos) {
            const std::string_view rest = utf8_trim(trimmed.substr(at + 11));
            const auto gap = rest.find("  ");
            step = std::string(utf8_trim(rest.substr(0, gap)));
            continue;
        }
        if (trimmed == "RETURN") {
            line = line.substr(0, indent) + "Pass Execution    " +
                   (step.empty() ? std::string("Step already completed") : "Step " + step + " already completed");
            changed = true;
        }
    }
    return changed ? join_lines(lines) : text;
}

}  // namespace

std::string fix_common_issues(std::string_view script) {
    std::string text;
    text.reserve(script.size() + 256);
    for (const char c : script) {
        if (c == '\t')
            text += "    ";
        else
            text += c;
    }

    if (!contains(text, "checkpoint_library") && contains(text, SETTINGS)) {
        const auto views = split_lines(text);
        std::vector<std::string> lines(views.begin(), views.end());
        std::size_t insert_at = 1;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (starts_with(utf8_trim(lines[i]), "Library")) insert_at = i + 1;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(std::min(insert_at, lines.size())),
                     std::string(CHECKPOINT_LIBRARY));
        text = join_lines(lines);
    }

    if (!contains(text, VARIABLES)) {
        if (const auto tasks = text.find(TASKS); tasks != std::string::npos) {
            text.insert(tasks,
                        "\n*** Variables ***\n${COMPLETED_STEPS}    ${EMPTY}\n${SCREENSHOT_DIR}     ${TEMPDIR}\n\n");
        }
    } else {
        const auto before_tasks = [](const std::string& t) { return std::string_view(t).substr(0, t.find(TASKS)); };
        if (!contains(before_tasks(text), "${COMPLETED_STEPS}"))
            text = _inject_variable(text, "${COMPLETED_STEPS}", "${EMPTY}");
        if (!contains(before_tasks(text), "${SCREENSHOT_DIR}"))
            text = _inject_variable(text, "${SCREENSHOT_DIR}", "${TEMPDIR}");
    }
    return replace_task_returns(text);
}

std::vector<std::string> validate_patterns_usage(std::string_view script, const Json& document) {
    std::vector<std::string> warnings;
    const Json empty = Json::array();
    const auto found = document.is_object() ? document.find("actions") : document.end();
    const Json& actions = found != document.end() && found->is_array() ? *found : empty;
    const auto any_pattern = [&](const char* pattern) {
        return std::any_of(actions.begin(), actions.end(),
                           [&](const Json& a) { return a.is_object() && !pattern_state(a, pattern).empty(); });
    };
    const auto any_type = [&](const char* type) {
        return std::any_of(actions.begin(), actions.end(), [&](const Json& a) {
            if (!a.is_object()) return false;
            const auto t = a.find("type");
            return t != a.end() && t->is_string() && t->get_ref<const std::string&>() == type;
        });
    };
    const auto has = [&](std::string_view text) { return contains(script, text); };

    if (any_pattern("toggle") && !(has("ToggleState") || has("Get Attribute") || has("IF")))
        warnings.emplace_back(
            "Recording contains toggle elements (checkboxes/switches) but the script does not appear to check "
            "ToggleState before clicking. This may cause idempotency issues on re-execution.");
    if (any_type("window_focus") &&
        !(has("Control Window") || has("Wait Until Keyword Succeeds") || has("Switch Window")))
        warnings.emplace_back(
            "Recording contains window_focus actions but the script does not include window focus/control commands. "
            "The script may interact with the wrong window.");
    if (any_type("app_opened") &&
        !(has("Windows Run") || has("Process.Start Process") || (has("Press Keys    cmd") && has("Type Text"))))
        warnings.emplace_back(
            "Recording contains app_opened actions but the script does not appear to use application launch commands. "
            "Consider using RPA.Windows.Windows Run or a start menu sequence instead of replaying clicks.");
    if (any_pattern("expand_collapse") && !has("ExpandCollapseState"))
        warnings.emplace_back(
            "Recording contains expand/collapse elements but the script does not check ExpandCollapseState. Repeated "
            "execution may toggle the state incorrectly.");
    // The selection state is read as GetSelectionItemPattern().IsSelected;
    // "IsSelected" also covers the older SelectionItemIsSelected spelling.
    if (any_pattern("is_selected") && !has("IsSelected"))
        warnings.emplace_back(
            "Recording contains selection elements but the script does not check SelectionItemIsSelected before "
            "clicking. This may cause unexpected behavior.");
    return warnings;
}

}  // namespace ombrix
