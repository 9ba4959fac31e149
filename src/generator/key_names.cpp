#include "generator/key_names.h"

#include <algorithm>
#include <array>
#include <utility>

#include "generator/robot_cells.h"
#include "utils/utf8.h"

namespace ombrix {
namespace {

// RPA.Desktop's key names (rpaframework 32); it compares them in lower case.
constexpr std::array<std::string_view, 34> KEY_NAMES = {
    "shift",     "shift_l",  "shift_r",      "ctrl",        "ctrl_l", "ctrl_r", "alt",   "alt_l",     "alt_r",
    "alt_gr",    "cmd",      "cmd_l",        "cmd_r",       "up",     "down",   "left",  "right",     "enter",
    "space",     "tab",      "backspace",    "delete",      "esc",    "home",   "end",   "page_down", "page_up",
    "caps_lock", "num_lock", "print_screen", "scroll_lock", "insert", "menu",   "pause",
};

// Names other tools use for keys RPA.Desktop calls differently.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> ALIASES = {{
    {"escape", "esc"},     {"return", "enter"},     {"del", "delete"},         {"ins", "insert"},
    {"control", "ctrl"},   {"win", "cmd"},          {"windows", "cmd"},        {"super", "cmd"},
    {"meta", "cmd"},       {"command", "cmd"},      {"altgr", "alt_gr"},       {"pgdn", "page_down"},
    {"pgup", "page_up"},   {"pgdown", "page_down"}, {"prtsc", "print_screen"}, {"prtscr", "print_screen"},
    {"bksp", "backspace"}, {"back", "backspace"},   {"spacebar", "space"},     {"arrowup", "up"},
    {"arrowdown", "down"}, {"apps", "menu"},
}};

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool known_key(const std::string& key) {
    if (std::find(KEY_NAMES.begin(), KEY_NAMES.end(), key) != KEY_NAMES.end()) return true;
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'f') {
        int n = 0;
        for (std::size_t i = 1; i < key.size(); ++i) {
            if (key[i] < '0' || key[i] > '9') return false;
            n = n * 10 + (key[i] - '0');
        }
        return key[1] != '0' && n >= 1 && n <= 20;
    }
    return false;
}

std::string suggestion_for(const std::string& key) {
    // "pagedown", "Page Down", "page-down" all mean page_down.
    std::string squeezed;
    for (const char c : key)
        if (c != '_' && c != ' ' && c != '-') squeezed += c;
    for (const auto name : KEY_NAMES) {
        std::string candidate;
        for (const char c : name)
            if (c != '_') candidate += c;
        if (candidate == squeezed) return std::string(name);
    }
    for (const auto& [alias, name] : ALIASES)
        if (alias == squeezed) return std::string(name);
    // "ctrl+c": one argument per key.
    if (key.find('+') != std::string::npos && key.size() > 1) {
        std::string keys;
        std::size_t start = 0;
        while (start <= key.size()) {
            const auto plus = std::min(key.find('+', start), key.size());
            const std::string part = key.substr(start, plus - start);
            if (part.empty() && plus < key.size()) return {};
            std::string name = part.size() == 1 || known_key(part) ? part : suggestion_for(part);
            if (name.empty()) return {};
            keys += (keys.empty() ? "" : "    ") + name;
            start = plus + 1;
        }
        return keys;
    }
    return {};
}

bool is_press_keys(const std::string& cell) {
    const std::string n = normalized(cell);
    return n == "presskeys" || n == "rpa.desktop.presskeys";
}

// Keywords that run the keyword named in a later cell.
bool runs_other_keyword(const std::string& cell) {
    std::string n = normalized(cell);
    if (n.starts_with("builtin.")) n = n.substr(8);
    return n.starts_with("runkeyword") || n == "waituntilkeywordsucceeds" || n == "repeatkeyword";
}

}  // namespace

std::vector<UnknownKey> unknown_key_names(std::string_view script) {
    std::vector<UnknownKey> found;
    for (const RobotRow& row : robot_rows(script)) {
        if (row.section != "tasks" && row.section != "task" && row.section != "keywords" && row.section != "keyword" &&
            row.section != "testcases" && row.section != "testcase")
            continue;
        if (!row.indented) continue;  // a task or keyword name
        const auto first = row.cells.begin() + static_cast<std::ptrdiff_t>(keyword_cell(row.cells));
        if (first == row.cells.end()) continue;
        const auto call = runs_other_keyword(*first) ? std::find_if(first, row.cells.end(), is_press_keys) : first;
        if (call == row.cells.end() || !is_press_keys(*call)) continue;
        for (auto it = call + 1; it != row.cells.end(); ++it) {
            const std::string_view key = utf8_trim(*it);
            if (utf8_length(key) <= 1) continue;
            if (key.size() >= 3 && (key[0] == '$' || key[0] == '@' || key[0] == '&' || key[0] == '%') && key[1] == '{')
                continue;
            const std::string name = lower(key);
            if (known_key(name)) continue;
            found.push_back({row.line, std::string(key), suggestion_for(name)});
        }
    }
    return found;
}

std::string describe_unknown_key(const UnknownKey& key) {
    std::string text = "unknown key name '" + key.key + "' in Press Keys (line " + std::to_string(key.line) + ")";
    if (!key.suggestion.empty()) text += "; use " + key.suggestion;
    return text;
}

std::string key_name_warning(const UnknownKey& key) {
    return "Warning: " + describe_unknown_key(key);
}

}  // namespace ombrix
