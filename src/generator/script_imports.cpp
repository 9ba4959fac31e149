#include "generator/script_imports.h"

#include <algorithm>
#include <array>

#include "generator/robot_cells.h"
#include "generator/script_tokens.h"
#include "utils/text.h"
#include "utils/utf8.h"

namespace ombrix {
namespace {

constexpr std::array<std::string_view, 11> ALLOWED_LIBRARIES = {
    "RPA.Desktop",     "RPA.Windows", "BuiltIn",    "Collections", "DateTime", "Dialogs",
    "OperatingSystem", "Process",     "Screenshot", "String",      "XML",
};
constexpr std::string_view CHECKPOINT_LIBRARY = "../../python/checkpoint_library.py";
constexpr std::string_view CHECKPOINT_ARGUMENT = "completed_steps=${COMPLETED_STEPS}";

bool is_settings_header(std::string_view line) {
    const std::string n = section_name(line);
    return n == "settings" || n == "setting";
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : "    ") + p;
    return out;
}

bool allowed_import(const std::vector<std::string>& row) {
    // row: the setting name, the library, its arguments.
    if (normalized(row[0]) != "library" || row.size() < 2) return false;
    return is_allowed_import(row[1], std::vector<std::string>(row.begin() + 2, row.end()));
}

}  // namespace

std::span<const std::string_view> allowed_libraries() {
    return ALLOWED_LIBRARIES;
}

std::string_view checkpoint_argument() {
    return CHECKPOINT_ARGUMENT;
}

std::string_view checkpoint_library() {
    return CHECKPOINT_LIBRARY;
}

bool is_allowed_library(std::string_view library) {
    return std::find(ALLOWED_LIBRARIES.begin(), ALLOWED_LIBRARIES.end(), library) != ALLOWED_LIBRARIES.end();
}

bool is_allowed_import(std::string_view library, const std::vector<std::string>& arguments) {
    if (library == CHECKPOINT_LIBRARY)
        return arguments.empty() || (arguments.size() == 1 && arguments[0] == CHECKPOINT_ARGUMENT);
    return arguments.empty() && is_allowed_library(library);
}

std::vector<UnsafeUse> unsafe_uses(std::string_view script) {
    std::vector<UnsafeUse> found;
    bool in_settings = false;
    std::vector<std::string> row;  // the current Settings row, continuations added
    int row_line = 0;
    const auto finish_row = [&] {
        if (row.empty()) return;
        const std::string setting = normalized(row[0]);
        const bool import = setting == "library" || setting == "resource" || setting == "variables";
        if (import && !allowed_import(row)) found.push_back({row_line, "imports " + joined(row)});
        row.clear();
    };

    int number = 0;
    for (const std::string_view line : split_lines(script)) {
        ++number;
        if (line.find("{{") != std::string_view::npos) {
            for (const std::string_view start : {"${{", "@{{", "&{{"}) {
                if (line.find(start) != std::string_view::npos) {
                    found.push_back({number, "evaluates Python: " + std::string(start)});
                    break;
                }
            }
        }
        std::vector<std::string> row_cells = cells(line);
        for (const auto& cell : row_cells) {
            if (names_import_keyword(cell)) {
                found.push_back({number, "imports at run time: " + std::string(utf8_trim(line))});
                break;
            }
        }
        if (line.starts_with("*")) {
            finish_row();
            in_settings = is_settings_header(line);
            continue;
        }
        if (!in_settings) continue;
        // Settings rows: an indented row is read as if it were not.
        while (!row_cells.empty() && row_cells.front().empty()) row_cells.erase(row_cells.begin());
        if (row_cells.empty()) continue;
        if (row_cells.front() == "...") {
            row.insert(row.end(), row_cells.begin() + 1, row_cells.end());
            continue;
        }
        finish_row();
        row = std::move(row_cells);
        row_line = number;
    }
    finish_row();
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.line < b.line; });
    return found;
}

std::string describe_unsafe_uses(const std::vector<UnsafeUse>& uses) {
    std::string out;
    for (const auto& use : uses) {
        if (!out.empty()) out += "; ";
        out += use.what;
        if (use.line > 0) out += " (line " + std::to_string(use.line) + ")";
    }
    return out;
}

}  // namespace ombrix
