#pragma once

// How Robot Framework reads the rows of a .robot file, as far as the
// script checks need it: cells, sections, continuation rows and name
// comparison.

#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

// Setting and keyword names compared as Robot Framework compares them:
// without case, blanks and underscores.
std::string normalized(std::string_view name);

// The cells of a line: separated by two or more blanks or a tab, or by
// " | " in the pipe format; a cell starting with "#" ends the row. The
// first cell is empty when the line is indented.
std::vector<std::string> cells(std::string_view line);

// A section header line ("*** Tasks ***", "*Settings*"), by its normalized
// name ("tasks", "settings"); empty for any other line.
std::string section_name(std::string_view line);

struct RobotRow {
    int line = 0;         // 1-based, of the row's first line
    std::string section;  // normalized header name of the section it is in; empty before the first
    bool indented = false;
    std::vector<std::string> cells;  // without the leading empty cell; "..." rows appended
};

// The non-empty rows outside header lines, continuation rows ("...")
// joined to the row they continue.
std::vector<RobotRow> robot_rows(std::string_view script);

// The keyword a body row calls: the first cell that is not an assignment
// ("${x}=", "${a}    ${b}="); empty for control structures and settings
// like [Documentation] as well, which are cells too.
std::size_t keyword_cell(const std::vector<std::string>& row_cells);

}  // namespace ombrix
