#include <array>
#include <string>

#include "platform/win32/uia_accessibility.h"

namespace ombrix::win32 {

std::string control_type_name_for_id(int id) {
    // UIA_ButtonControlTypeId (50000) to UIA_AppBarControlTypeId (50040), in
    // id order.
    static constexpr std::array<const char*, 41> names{
        "Button",     "Calendar", "CheckBox", "ComboBox",    "Edit",         "Hyperlink",   "Image",
        "ListItem",   "List",     "Menu",     "MenuBar",     "MenuItem",     "ProgressBar", "RadioButton",
        "ScrollBar",  "Slider",   "Spinner",  "StatusBar",   "Tab",          "TabItem",     "Text",
        "ToolBar",    "ToolTip",  "Tree",     "TreeItem",    "Custom",       "Group",       "Thumb",
        "DataGrid",   "DataItem", "Document", "SplitButton", "Window",       "Pane",        "Header",
        "HeaderItem", "Table",    "TitleBar", "Separator",   "SemanticZoom", "AppBar",
    };
    if (id < 50000 || id >= 50000 + static_cast<int>(names.size())) return {};
    return std::string(names[static_cast<std::size_t>(id - 50000)]) + "Control";
}

}  // namespace ombrix::win32
