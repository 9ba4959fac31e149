#include <array>
#include <string>
#include <string_view>

#include "platform/win32/uia_accessibility.h"

namespace ombrix::win32 {

namespace {

// UIA_ButtonControlTypeId (50000) to UIA_AppBarControlTypeId (50040), in id
// order.
constexpr int first_id = 50000;
constexpr std::array<std::string_view, 41> names{
    "Button", "Calendar", "CheckBox",  "ComboBox",     "Edit",        "Hyperlink", "Image",    "ListItem", "List",
    "Menu",   "MenuBar",  "MenuItem",  "ProgressBar",  "RadioButton", "ScrollBar", "Slider",   "Spinner",  "StatusBar",
    "Tab",    "TabItem",  "Text",      "ToolBar",      "ToolTip",     "Tree",      "TreeItem", "Custom",   "Group",
    "Thumb",  "DataGrid", "DataItem",  "Document",     "SplitButton", "Window",    "Pane",     "Header",   "HeaderItem",
    "Table",  "TitleBar", "Separator", "SemanticZoom", "AppBar",
};
constexpr std::string_view suffix = "Control";

}  // namespace

std::string control_type_name_for_id(int id) {
    if (id < first_id || id >= first_id + static_cast<int>(names.size())) return {};
    return std::string(names[static_cast<std::size_t>(id - first_id)]) + std::string(suffix);
}

int control_type_id_for_name(std::string_view name) {
    if (name.size() <= suffix.size() || name.substr(name.size() - suffix.size()) != suffix) return 0;
    name.remove_suffix(suffix.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return first_id + static_cast<int>(i);
    return 0;
}

}  // namespace ombrix::win32
