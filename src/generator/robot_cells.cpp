#include "generator/robot_cells.h"

#include "utils/text.h"
#include "utils/utf8.h"

namespace ombrix {

std::string normalized(std::string_view name) {
    std::string out;
    for (const char c : name) {
        if (c == ' ' || c == '_' || c == '\t') continue;
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

std::vector<std::string> cells(std::string_view line) {
    std::vector<std::string> out;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with("| ") || line == "|") {
        std::string_view rest = line.substr(1);
        while (!rest.empty()) {
            const auto bar = rest.find(" |");
            const std::string_view cell = utf8_trim(rest.substr(0, bar));
            if (cell.starts_with("#")) break;
            out.emplace_back(cell);
            if (bar == std::string_view::npos) break;
            rest = rest.substr(bar + 2);
        }
        return out;
    }
    std::size_t pos = 0;
    std::string cell;
    while (pos <= line.size()) {
        const bool end = pos == line.size();
        const bool separator =
            !end && (line[pos] == '\t' || (line[pos] == ' ' && pos + 1 < line.size() && line[pos + 1] == ' '));
        if (end || separator) {
            const std::string_view trimmed = utf8_trim(cell);
            if (!trimmed.empty() || out.empty()) {
                if (trimmed.starts_with("#")) break;
                out.emplace_back(trimmed);
            }
            cell.clear();
            while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
            if (end) break;
            continue;
        }
        cell += line[pos++];
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

std::string section_name(std::string_view line) {
    if (!line.starts_with("*")) return {};
    std::string name;
    for (const char c : line)
        if (c != '*') name += c;
    return normalized(name);
}

std::vector<RobotRow> robot_rows(std::string_view script) {
    std::vector<RobotRow> rows;
    std::string section;
    int number = 0;
    for (const std::string_view line : split_lines(script)) {
        ++number;
        if (line.starts_with("*")) {
            section = section_name(line);
            continue;
        }
        std::vector<std::string> row_cells = cells(line);
        const bool indented = !row_cells.empty() && row_cells.front().empty();
        if (indented) row_cells.erase(row_cells.begin());
        if (row_cells.empty()) continue;
        if (row_cells.front() == "..." && !rows.empty() && rows.back().section == section) {
            rows.back().cells.insert(rows.back().cells.end(), row_cells.begin() + 1, row_cells.end());
            continue;
        }
        rows.push_back({number, section, indented, std::move(row_cells)});
    }
    return rows;
}

std::size_t keyword_cell(const std::vector<std::string>& row_cells) {
    std::size_t i = 0;
    // Assignments: variables, the last one possibly ending in "=".
    while (i < row_cells.size()) {
        std::string_view cell = row_cells[i];
        if (cell.ends_with("=")) cell.remove_suffix(1);
        cell = utf8_trim(cell);
        const bool variable = cell.size() >= 3 && (cell[0] == '$' || cell[0] == '@' || cell[0] == '&') &&
                              cell[1] == '{' && cell.back() == '}';
        if (!variable) break;
        ++i;
    }
    return i;
}

}  // namespace ombrix
