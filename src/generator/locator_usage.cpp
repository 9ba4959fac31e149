#include "generator/locator_usage.h"

#include <algorithm>
#include <regex>
#include <set>

#include "generator/robot_cells.h"

namespace ombrix {
namespace {

struct Part {
    std::string strategy;
    std::string value;
};

// The parts of one step: "strategy:value" with the value quoted or not;
// words without a strategy make a name, as RPA.Windows reads them.
std::vector<Part> step_parts(std::string_view step) {
    static const std::regex token(R"re((\w+):(?:"([^"]*)"|(\S+))|(\S+))re");
    std::vector<Part> parts;
    std::string loose;
    const std::string text(step);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), token); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        if (m[4].matched) {
            if (m[4] == "and") continue;
            if (!loose.empty()) loose += ' ';
            loose += m[4];
            continue;
        }
        std::string strategy = m[1];
        std::transform(strategy.begin(), strategy.end(), strategy.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (strategy == "automationid") strategy = "id";
        if (strategy == "control") strategy = "type";
        std::string value = m[2].matched ? std::string(m[2]) : std::string(m[3]);
        if (strategy == "type" && value.size() > 7 && value.ends_with("Control")) value.resize(value.size() - 7);
        parts.push_back({strategy, value});
    }
    if (!loose.empty()) parts.push_back({"name", loose});
    return parts;
}

std::vector<std::string> steps_of(std::string_view locator) {
    std::vector<std::string> steps;
    std::size_t start = 0;
    for (std::size_t at; (at = locator.find(" > ", start)) != std::string_view::npos; start = at + 3)
        steps.emplace_back(locator.substr(start, at - start));
    steps.emplace_back(locator.substr(start));
    return steps;
}

struct RecordedElement {
    std::string name;
    std::string automation_id;
    std::string suggestion;            // what to use instead
    std::set<std::string> accepted;    // canonical forms
    std::set<std::string> candidates;  // canonical forms of every candidate
};

std::string text_member(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::vector<RecordedElement> recorded_elements(const Json& document) {
    std::vector<RecordedElement> elements;
    if (!document.is_object()) return elements;
    const auto actions = document.find("actions");
    if (actions == document.end() || !actions->is_array()) return elements;
    for (const Json& action : *actions) {
        if (!action.is_object()) continue;
        const auto el = action.find("element");
        if (el == action.end() || !el->is_object()) continue;
        RecordedElement element;
        element.name = text_member(*el, "name");
        element.automation_id = text_member(*el, "automation_id");
        const std::string locator = text_member(*el, "locator");
        if (!locator.empty()) element.accepted.insert(canonical_locator(locator));
        if (const auto list = el->find("locators"); list != el->end() && list->is_array()) {
            for (const Json& entry : *list) {
                if (!entry.is_object()) continue;
                const std::string candidate = text_member(entry, "locator");
                if (candidate.empty()) continue;
                const auto matches = entry.find("matches");
                const bool verified = matches != entry.end() && matches->is_number_integer() && *matches == 1;
                element.candidates.insert(canonical_locator(candidate));
                if (verified) {
                    element.accepted.insert(canonical_locator(candidate));
                    if (element.suggestion.empty()) element.suggestion = candidate;
                }
            }
        }
        if (element.suggestion.empty()) element.suggestion = locator;
        if (!element.accepted.empty()) elements.push_back(std::move(element));
    }
    return elements;
}

// Whether a locator is meant for the element: one of its candidates, or a
// step that names it by its name or AutomationId.
bool names_element(std::string_view locator, const std::string& canonical, const RecordedElement& element) {
    if (element.candidates.count(canonical) || element.accepted.count(canonical)) return true;
    for (const auto& step : steps_of(locator))
        for (const auto& part : step_parts(step)) {
            if (part.strategy == "name" && !element.name.empty() && part.value == element.name) return true;
            if (part.strategy == "id" && !element.automation_id.empty() && part.value == element.automation_id)
                return true;
        }
    return false;
}

}  // namespace

std::string canonical_locator(std::string_view locator) {
    std::string out;
    for (const auto& step : steps_of(locator)) {
        std::vector<std::string> parts;
        for (const auto& part : step_parts(step)) parts.push_back(part.strategy + ":" + part.value);
        std::sort(parts.begin(), parts.end());
        if (!out.empty()) out += " > ";
        for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? " and " : "") + parts[i];
    }
    return out;
}

std::vector<std::string> locator_usage_warnings(std::string_view script, const Json& document) {
    std::vector<std::string> warnings;
    const auto elements = recorded_elements(document);
    if (elements.empty()) return warnings;
    for (const auto& row : robot_rows(script)) {
        if (row.section != "tasks" && row.section != "testcases" && row.section != "keywords") continue;
        const std::size_t k = keyword_cell(row.cells);
        if (k + 1 >= row.cells.size()) continue;
        const std::string keyword = normalized(row.cells[k]);
        if (keyword.rfind("rpa.windows.", 0) != 0 || keyword == "rpa.windows.controlwindow" ||
            keyword == "rpa.windows.windowsrun")
            continue;
        std::string locator = row.cells[k + 1];
        if (locator.rfind("locator=", 0) == 0) locator.erase(0, 8);
        if (locator.empty() || locator.find("${") != std::string::npos) continue;
        const std::string canonical = canonical_locator(locator);
        const RecordedElement* named = nullptr;
        bool accepted = false;
        for (const auto& element : elements) {
            if (!names_element(locator, canonical, element)) continue;
            if (!named) named = &element;
            accepted = accepted || element.accepted.count(canonical) > 0;
        }
        if (named && !accepted)
            warnings.push_back("Warning: line " + std::to_string(row.line) + " uses the locator '" + locator +
                               "' for a recorded element, which is neither its \"locator\" nor one of its verified "
                               "\"locators\"; it may find another element. Use '" +
                               named->suggestion + "'.");
    }
    return warnings;
}

}  // namespace ombrix
