#include "generator/locator_usage.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

TEST(LocatorUsageTest, CanonicalFormsCompareAsRpaWindowsReadsThem) {
    EXPECT_EQ(canonical_locator(R"(name:"Salvar como" and type:ButtonControl)"),
              canonical_locator("type:Button and name:\"Salvar como\""));
    EXPECT_EQ(canonical_locator("automationid:x control:Edit"), canonical_locator("id:x and type:Edit"));
    EXPECT_EQ(canonical_locator("Salvar"), canonical_locator("name:Salvar"));
    EXPECT_NE(canonical_locator("name:A > type:Edit"), canonical_locator("type:Edit > name:A"));
    EXPECT_NE(canonical_locator("type:Edit and index:1"), canonical_locator("type:Edit and index:2"));
}

// Two OK buttons (the second verified only under its group), an entry
// without a name, and a button whose recorded locator is all it has.
const Json RECORDING = Json::parse(R"({"actions": [
  {"type": "click", "element": {"name": "OK", "automation_id": "", "locator": "name:OK and type:ButtonControl",
   "locators": [{"locator": "name:OK and type:Button", "matches": 2},
                {"locator": "name:Fornecedor and type:Group > name:OK and type:Button", "matches": 1},
                {"locator": "name:OK and type:Button and index:2", "matches": 1}]}},
  {"type": "click", "element": {"name": "", "automation_id": "", "locator": "",
   "locators": [{"locator": "type:Edit", "matches": 3}, {"locator": "type:Edit and index:2", "matches": 1}]}},
  {"type": "click", "element": {"name": "Salvar como", "automation_id": "btnSalvar",
   "locator": "id:btnSalvar", "locators": [{"locator": "id:btnSalvar", "matches": null}]}},
  {"type": "click", "x": 1, "y": 2}
]})");

TEST(LocatorUsageTest, WarnsForLocatorsThatWereNotVerified) {
    struct Case {
        const char* row;
        const char* warned_suggestion;  // nullptr: no warning
    };
    const Case cases[] = {
        {"RPA.Windows.Click    name:Fornecedor and type:Group > name:OK and type:Button", nullptr},
        {"RPA.Windows.Click    name:OK and type:ButtonControl", nullptr},  // its "locator"
        {"RPA.Windows.Click    name:OK and type:Button and index:2", nullptr},
        {"RPA.Windows.Click    name:OK and type:Button and index:1",
         "Use 'name:Fornecedor and type:Group > name:OK and type:Button'."},
        {"RPA.Windows.Click    name:OK", "Use 'name:Fornecedor and type:Group > name:OK and type:Button'."},
        {"RPA.Windows.Click    type:Edit", "Use 'type:Edit and index:2'."},
        {"RPA.Windows.Double Click    locator=type:Edit", "Use 'type:Edit and index:2'."},
        {"RPA.Windows.Set Value    type:Edit and index:2    x", nullptr},
        {"RPA.Windows.Click    id:btnSalvar", nullptr},
        {"RPA.Windows.Click    name:\"Salvar como\" and type:Button", "Use 'id:btnSalvar'."},
        {"RPA.Windows.Click    name:Cancelar", nullptr},  // not a recorded element
        {"RPA.Windows.Control Window    name:OK", nullptr},
        {"RPA.Windows.Click    ${locator}", nullptr},
        {"Log    name:OK", nullptr},
    };
    for (const auto& c : cases) {
        const std::string script = std::string("*** Tasks ***\nT\n    ") + c.row + "\n";
        const auto warnings = locator_usage_warnings(script, RECORDING);
        if (!c.warned_suggestion) {
            EXPECT_TRUE(warnings.empty()) << c.row << ": " << (warnings.empty() ? "" : warnings[0]);
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u) << c.row;
        EXPECT_EQ(warnings[0].rfind("Warning: line 3 uses the locator '", 0), 0u) << warnings[0];
        EXPECT_TRUE(warnings[0].ends_with(c.warned_suggestion)) << warnings[0];
    }
    EXPECT_TRUE(locator_usage_warnings("*** Tasks ***\nT\n    RPA.Windows.Click    name:OK\n", Json::object()).empty());
}

}  // namespace
}  // namespace ombrix
