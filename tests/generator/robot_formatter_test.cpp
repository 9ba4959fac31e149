#include "generator/robot_formatter.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

const char* VALID =
    "*** Settings ***\n"
    "Documentation     Login.\n"
    "Library           RPA.Desktop\n"
    "Library           ../../python/checkpoint_library.py    completed_steps=${COMPLETED_STEPS}\n"
    "\n"
    "*** Variables ***\n"
    "${COMPLETED_STEPS}    ${EMPTY}\n"
    "${SCREENSHOT_DIR}     ${TEMPDIR}\n"
    "${LOGIN_EMAIL}    ${EMPTY}\n"
    "\n"
    "*** Tasks ***\n"
    "Preencher Login\n"
    "    [Documentation]    Preenche o login.\n"
    "    ${skip}=    Should Skip    preencher_login\n"
    "    IF    ${skip}\n"
    "        Log    Skipping preencher_login (already completed)\n"
    "        Pass Execution    Step preencher_login already completed\n"
    "    END\n"
    "    RPA.Desktop.Type Text    ${login_email}\n"
    "    RPA.Desktop.Take Screenshot    ${SCREENSHOT_DIR}/01-login.png\n";

TEST(ValidateScriptTest, EmptyScriptHasTheSixIssuesInOrder) {
    const ScriptCheck check = validate_script("");
    EXPECT_FALSE(check.valid);
    EXPECT_EQ(check.issues,
              (std::vector<std::string>{"Missing *** Settings *** section", "Missing *** Tasks *** section",
                                        "Missing checkpoint_library import", "Missing COMPLETED_STEPS variable",
                                        "Missing SCREENSHOT_DIR variable", "Missing Should Skip pattern in tasks"}));
}

TEST(ValidateScriptTest, WellFormedScriptIsValid) {
    const ScriptCheck check = validate_script(VALID);
    EXPECT_TRUE(check.valid);
    EXPECT_TRUE(check.issues.empty()) << check.issues.front();
}

TEST(ValidateScriptTest, TabsAtLineStartsAreReportedByLine) {
    std::string script = VALID;
    script.replace(script.find("Documentation"), 0, "\t");  // line 2
    script += "\tLog    x\n    Log\tinside\n";
    const auto issues = validate_script(script).issues;
    ASSERT_EQ(issues.size(), 2u);
    EXPECT_EQ(issues[0], "Line 2: Uses tab instead of spaces");
    EXPECT_EQ(issues[1], "Line 21: Uses tab instead of spaces");
}

// A leftover above the first section (a fence's info string, the model's
// prose) is reported with its line; blank lines and comments are not.
TEST(ValidateScriptTest, TextBeforeTheFirstSectionIsReported) {
    const auto issues = validate_script("\n# generated\nframework\nmore\n" + std::string(VALID)).issues;
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0], "Line 3: Text before the first section header: framework");
    EXPECT_TRUE(validate_script("# comment\n\n" + std::string(VALID)).valid);
}

TEST(VariableConsistencyTest, Cases) {
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::string> warnings;
    };
    const std::string head = "*** Variables ***\n${DECLARED}    x\n*** Tasks ***\nT\n";
    const Case cases[] = {
        {"declared names compare upper-cased", head + "    Log    ${declared}\n", {}},
        {"undeclared, reported upper-cased once",
         head + "    Log    ${login_email}\n    Log    ${LOGIN_EMAIL}\n",
         {"Warning: variable ${LOGIN_EMAIL} is referenced but not declared in *** Variables ***"}},
        {"builtins are never reported", head + "    Log    ${EMPTY}${TEMPDIR}${skip}${CURDIR}${SPACE}\n", {}},
        {"an indented assignment declares for every line",
         head + "    ${state}=    RPA.Windows.Get Element    id:x\n    IF    ${state} != 1\n",
         {}},
        {"an unindented assignment only hides its own line",
         head + "${state}=    Get\n    IF    ${state}\n",
         {"Warning: variable ${STATE} is referenced but not declared in *** Variables ***"}},
        {"four spaces before = hide the reference", head + "${a}    =    Get\n", {}},
        {"sorted by code point",
         head + "    Log    ${b} ${A} ${é} ${_}\n",
         {"Warning: variable ${A} is referenced but not declared in *** Variables ***",
          "Warning: variable ${B} is referenced but not declared in *** Variables ***",
          "Warning: variable ${_} is referenced but not declared in *** Variables ***",
          "Warning: variable ${É} is referenced but not declared in *** Variables ***"}},
        {"references inside any Variables section are not counted",
         "*** Variables ***\n${X}    ${UNSEEN}\n*** Tasks ***\nT\n*** Variables ***\n${Y}    ${ALSO_UNSEEN}\n",
         {}},
        {"only the first Variables section declares",
         "*** Variables ***\n*** Tasks ***\n    Log    ${LATE}\n*** Variables ***\n${LATE}    1\n",
         {"Warning: variable ${LATE} is referenced but not declared in *** Variables ***"}},
        {"an empty reference is no reference", head + "    Log    ${} ${\n", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(_check_variable_consistency(c.script), c.warnings) << c.name;
}

TEST(FixCommonIssuesTest, Cases) {
    struct Case {
        const char* name;
        std::string script;
        std::string fixed;
    };
    const Case cases[] = {
        {"no Variables section: both variables before the Tasks header",
         "*** Settings ***\nLibrary    checkpoint_library\n*** Tasks ***\nT\n    Should Skip    t\n",
         "*** Settings ***\nLibrary    checkpoint_library\n\n*** Variables ***\n${COMPLETED_STEPS}    ${EMPTY}\n"
         "${SCREENSHOT_DIR}     ${TEMPDIR}\n\n*** Tasks ***\nT\n    Should Skip    t\n"},
        {"neither Variables nor Tasks: nothing added", "# checkpoint_library\nLog", "# checkpoint_library\nLog"},
        {"checkpoint Library after the last Library line; only SCREENSHOT_DIR injected",
         "*** Settings ***\nLibrary           RPA.Desktop\nDocumentation    x\n\n*** Variables ***\n${A}    1\n\n"
         "*** Tasks ***\n",
         "*** Settings ***\nLibrary           RPA.Desktop\n"
         "Library           ../../python/checkpoint_library.py    completed_steps=${COMPLETED_STEPS}\n"
         "Documentation    x\n\n*** Variables ***\n${A}    1\n${SCREENSHOT_DIR}    ${TEMPDIR}\n\n*** Tasks ***\n"},
        {"without Library lines the checkpoint line follows the first line",
         "*** Settings ***\nDocumentation    x\n*** Variables ***\n${COMPLETED_STEPS}    ${EMPTY}\n"
         "${SCREENSHOT_DIR}     ${TEMPDIR}\n",
         "*** Settings ***\n"
         "Library           ../../python/checkpoint_library.py    completed_steps=${COMPLETED_STEPS}\n"
         "Documentation    x\n*** Variables ***\n${COMPLETED_STEPS}    ${EMPTY}\n${SCREENSHOT_DIR}     ${TEMPDIR}\n"},
        {"both variables missing: injected in order after the last declaration",
         "*** Variables ***\n${A}    1\n${B}    2\n# note\n*** Tasks ***\nT\n",
         "*** Variables ***\n${A}    1\n${B}    2\n${COMPLETED_STEPS}    ${EMPTY}\n${SCREENSHOT_DIR}    ${TEMPDIR}\n"
         "# note\n*** Tasks ***\nT\n"},
        {"tabs become four spaces", "\tA\tB", "    A    B"},
        {"RETURN in a task becomes Pass Execution with the task's step",
         "*** Variables ***\n${COMPLETED_STEPS}  x\n${SCREENSHOT_DIR}  y\n*** Tasks ***\nAbrir\n"
         "    ${skip}=    Should Skip    abrir_app\n    IF    ${skip}\n        RETURN\n    END\nOutra\n"
         "    IF    ${x}\n        RETURN\n    END\n*** Keywords ***\nK\n    RETURN\n",
         "*** Variables ***\n${COMPLETED_STEPS}  x\n${SCREENSHOT_DIR}  y\n*** Tasks ***\nAbrir\n"
         "    ${skip}=    Should Skip    abrir_app\n    IF    ${skip}\n"
         "        Pass Execution    Step abrir_app already completed\n    END\nOutra\n"
         "    IF    ${x}\n        Pass Execution    Step already completed\n    END\n*** Keywords ***\nK\n"
         "    RETURN\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(fix_common_issues(c.script), c.fixed) << c.name;
    for (const auto& c : cases) {
        const auto issues = validate_script(fix_common_issues(c.script)).issues;
        for (const auto& issue : issues) EXPECT_EQ(issue.find("tab instead"), std::string::npos) << c.name;
    }
    EXPECT_EQ(fix_common_issues(VALID), VALID);
}

TEST(InjectVariableTest, WithoutVariablesSectionNothingChanges) {
    EXPECT_EQ(_inject_variable("*** Tasks ***\nT", "${X}", "1"), "*** Tasks ***\nT");
    EXPECT_EQ(_inject_variable("*** Variables ***", "${X}", "1"), "*** Variables ***\n${X}    1");
}

TEST(PatternsUsageTest, WarningsFollowTheRecording) {
    const Json recording = Json::parse(R"({"actions": [
        {"type": "click", "element": {"patterns": {"toggle": "on", "expand_collapse": "expanded",
                                                    "is_selected": true}}},
        {"type": "click", "element": {"patterns": {"invocable": null}}},
        {"type": "window_focus"}, {"type": "app_opened"}]})");
    const auto all = validate_patterns_usage("Log", recording);
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[2],
              "Recording contains app_opened actions but the script does not appear to use application launch "
              "commands. Consider using RPA.Windows.Windows Run or a start menu sequence instead of replaying clicks.");
    const std::string handled =
        "IF\nWait Until Keyword Succeeds\nRPA.Desktop.Press Keys    cmd\nType Text\n"
        "$element.item.GetExpandCollapsePattern().ExpandCollapseState\n"
        "$element.item.GetSelectionItemPattern().IsSelected\n";
    EXPECT_TRUE(validate_patterns_usage(handled, recording).empty());
    EXPECT_TRUE(validate_patterns_usage("Log", Json::parse(R"({"actions": [{"type": "click"}]})")).empty());
    EXPECT_TRUE(validate_patterns_usage("Log", Json::parse("[]")).empty());
    const Json null_pattern = Json::parse(R"({"actions": [{"element": {"patterns": {"toggle": null}}}]})");
    EXPECT_TRUE(validate_patterns_usage("Log", null_pattern).empty());
}

}  // namespace
}  // namespace ombrix
