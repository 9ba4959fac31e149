// Real dry runs: the scripts the system prompt shows, and the errors Robot
// Framework reports against a script, with the script's own lines.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "../lib/real_robot.h"
#include "generator/key_names.h"
#include "generator/prompt_templates.h"
#include "generator/robot_formatter.h"

namespace ombrix {
namespace {

const std::string SETTINGS =
    "*** Settings ***\n"
    "Documentation     Teste.\n"
    "Library           RPA.Desktop\n"
    "Library           RPA.Windows\n"
    "Library           ../../python/checkpoint_library.py    completed_steps=${COMPLETED_STEPS}\n"
    "\n"
    "*** Variables ***\n"
    "${COMPLETED_STEPS}    ${EMPTY}\n"
    "${SCREENSHOT_DIR}     ${TEMPDIR}\n"
    "\n"
    "*** Tasks ***\n";  // 11 lines

// The task "Abrir" (lines 12 to 18) with `body` after its checkpoint.
std::string task_with(const std::string& body) {
    return SETTINGS +
           "Abrir\n"
           "    ${skip}=    Should Skip    abrir\n"
           "    IF    ${skip}\n"
           "        Pass Execution    Step abrir already completed\n"
           "    END\n"
           "    Sleep    1s\n" +
           body + "    RPA.Desktop.Take Screenshot    ${SCREENSHOT_DIR}/01-aberto.png\n";
}

std::vector<std::string> robot_blocks(std::string_view text) {
    std::vector<std::string> blocks;
    const std::string_view open = "```robot\n";
    for (auto start = text.find(open); start != std::string_view::npos; start = text.find(open, start)) {
        start += open.size();
        const auto end = text.find("\n```", start);
        blocks.emplace_back(text.substr(start, end - start));
        start = end;
    }
    return blocks;
}

using RealDryRunTest = RealRobotTest;

TEST_F(RealDryRunTest, EveryScriptOfTheSystemPromptPasses) {
    std::vector<std::pair<std::string, std::string>> scripts;  // name, script
    std::string skeleton, snippets = SETTINGS;
    int snippet = 0;
    for (const auto& block : robot_blocks(SYSTEM_PROMPT)) {
        const bool complete =
            block.find("*** Settings ***") != std::string::npos && block.find("*** Tasks ***") != std::string::npos;
        if (complete)
            scripts.emplace_back("complete example " + std::to_string(scripts.size() + 1), block);
        else if (block.starts_with("***"))
            skeleton += block + "\n\n";
        else
            snippets += "Snippet " + std::to_string(++snippet) + "\n" + block + "\n";
    }
    ASSERT_EQ(scripts.size(), 2u);
    scripts.emplace_back("output skeleton (Settings, Variables, Tasks)", skeleton);
    scripts.emplace_back("every task-body snippet, one task each (" + std::to_string(snippet) + ")", snippets);
    for (const auto& [name, script] : scripts) {
        const DryRunResult result = validate_with_dryrun(script);
        std::cout << "[ dry run ] " << name << ": " << result.message << "\n";
        EXPECT_EQ(result.outcome, DryRunOutcome::Passed) << name << "\n" << result.message;
        EXPECT_TRUE(result.errors.empty()) << name << ": " << result.errors.front();
        if (name.starts_with("every")) continue;
        EXPECT_TRUE(unknown_key_names(script).empty()) << name;
    }
    // The one snippet with placeholders for key names.
    std::vector<std::string> keys;
    for (const auto& key : unknown_key_names(snippets)) keys.push_back(key.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"key1", "key2"}));
}

TEST_F(RealDryRunTest, FailuresNameTheScriptsOwnLines) {
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"unknown keyword",
         task_with("    RPA.Desktop.Nope    x\n"),
         {"Line 18 (task 'Abrir'): No keyword with name 'RPA.Desktop.Nope' found."}},
        {"wrong number of arguments, after a call of the same keyword",
         task_with("    RPA.Windows.Click    name:Ok\n    Sleep    1s\n    RPA.Windows.Click    a    b    c    d\n"),
         {"Line 20 (task 'Abrir'): Keyword 'RPA.Windows.Click' expected 1 to 3 arguments, got 4."}},
        {"IF without END",
         task_with("    IF    ${skip}\n        Log    x\n"),
         {"Line 18 (task 'Abrir'): IF must have closing END."}},
        {"RETURN in a task",
         task_with("    RETURN\n"),
         {"Line 18 (task 'Abrir'): RETURN is not allowed in this context."}},
        {"a setting Robot Framework does not know",
         "*** Settings ***\nLibrary    RPA.Desktop\nFoo    bar\n*** Tasks ***\nT\n    Log    x\n",
         {"Line 3: Non-existing setting 'Foo'."}},
        {"a keyword inside an IF and one run by another keyword",
         task_with("    IF    ${skip}\n        RPA.Desktop.Click    a    b    c    d\n    END\n"
                   "    Wait Until Keyword Succeeds    15s    1s    RPA.Windows.Control Windo    name:x\n"),
         {"Line 19 (task 'Abrir'): Keyword 'RPA.Desktop.Click' expected 0 to 2 arguments, got 4.",
          "Line 21 (task 'Abrir'): No keyword with name 'RPA.Windows.Control Windo' found. Did you mean: "
          "RPA.Windows.Control Window RPA.Windows.Control Child Window"}},
    };
    for (const auto& c : cases) {
        const DryRunResult result = validate_with_dryrun(c.script);
        EXPECT_EQ(result.outcome, DryRunOutcome::Failed) << c.name;
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_EQ(result.errors, c.errors) << c.name << "\n" << result.message;
        EXPECT_TRUE(result.missing_libraries.empty()) << c.name;
    }
    // The message lists the errors.
    const DryRunResult unknown = validate_with_dryrun(task_with("    RPA.Desktop.Nope    x\n"));
    EXPECT_EQ(unknown.message,
              "Dryrun errors:\nLine 18 (task 'Abrir'): No keyword with name 'RPA.Desktop.Nope' found.");
}

// The check says what Robot Framework's own dry run says of the same
// harmless scripts: the same verdict, and each error in its words.
TEST_F(RealDryRunTest, VerdictsAreThoseOfARealDryRun) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("ombrix-compare-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "automations" / "script");
    fs::create_directories(dir / "python");
    std::ofstream(dir / "python" / "checkpoint_library.py")
        << "class checkpoint_library:\n    def __init__(self, completed_steps=''):\n        pass\n"
           "    def should_skip(self, step_id):\n        return False\n";
    const std::string scripts[] = {
        task_with(""),
        task_with("    RPA.Windows.Control Window    name:Bloco\n    RPA.Desktop.Type Text    x    enter=True\n"),
        task_with("    Given rpa.windows.get_element    name:x    search_depth=3\n    Run Keyword If    ${skip}    "
                  "Log    a    ELSE    Log    b\n    Run Keywords    Sleep    1s    AND    Log    c\n"),
        task_with("    Passo    um\n    Abrir janela Bloco\n") +
            "*** Keywords ***\nPasso\n    [Arguments]    ${a}\n    Log    ${a}\nAbrir janela ${nome}\n    Log    "
            "${nome}\n",
        task_with("    RPA.Windows.Click    a    b    c    d\n    RPA.Desktop.Nope\n    Log\n"),
        task_with("    RPA.Windows.Click    name:x    nope=1\n    Passo\n") +
            "*** Keywords ***\nPasso\n    [Arguments]    ${a}\n    Log    ${a}\n",
        task_with(
            "    Run Keyword And Ignore Error    RPA.Desktop.Clik    x\n    Repeat Keyword    2x    Sleepy    1s\n"),
        task_with("    FOR    ${i}    IN RANGE    3\n        Log    ${i}\n    END\n    ${a}    ${b}=    Log    x\n"),
        "*** Settings ***\nLibrary    RPA.Desktop\n*** Tasks ***\nT\n    [Template]    RPA.Desktop.Click\n    a\n    b "
        "   c    d\n",
    };
    const auto flat = [](std::string text) {
        std::string out;
        std::istringstream in(text);
        for (std::string word; in >> word;) out += (out.empty() ? "" : " ") + word;
        return out;
    };
    for (const auto& script : scripts) {
        const fs::path file = dir / "automations" / "script" / "test_script.robot";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << script;
        const std::string command = "cd '" + dir.string() +
                                    "' && python3 -m robot --dryrun --output NONE --report NONE --log NONE "
                                    "--console dotted automations/script/test_script.robot > out.txt 2>&1";
        const int status = std::system(command.c_str());
        std::stringstream text;
        text << std::ifstream(dir / "out.txt").rdbuf();
        const std::string robot = flat(text.str());
        const bool robot_passed = status == 0 && robot.find("[ ERROR ]") == std::string::npos;
        const DryRunResult result = validate_with_dryrun(script);
        EXPECT_EQ(result.outcome == DryRunOutcome::Passed, robot_passed) << script << "\n"
                                                                         << result.message << "\n"
                                                                         << robot;
        for (const auto& error : result.errors) {
            const std::string words = flat(error.substr(error.find(": ") + 2));
            EXPECT_NE(robot.find(words), std::string::npos) << words << "\nnot in\n" << robot;
        }
    }
    fs::remove_all(dir);
}

TEST_F(RealDryRunTest, LibrariesThisMachineLacksAreNotTheScriptsErrors) {
    if (!with_stubs(false)) GTEST_SKIP() << "needs ../shared's Robot Framework to leave the RPA stand-ins out";
    const DryRunResult result = validate_with_dryrun(task_with("    RPA.Desktop.Press Keys    enter\n"));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.missing_libraries, (std::vector<std::string>{"RPA.Desktop", "RPA.Windows"}));
}

TEST(KeyNamesTest, WhatRpaDesktopWouldRejectWhenTheScriptRuns) {
    const std::string script =
        "*** Tasks ***\n"
        "T\n"
        "    RPA.Desktop.Press Keys    ctrl    C    F4    f12    ${KEY}    enter    ç\n"     // 3: all known
        "    Press Keys    pagedown    PageUp    Escape    f21    ctrl+shift+s\n"            // 4
        "    press_keys    win\n"                                                            // 5
        "    ...    capslock\n"                                                              // 6: continues 5
        "    Wait Until Keyword Succeeds    5s    1s    RPA.Desktop.Press Keys    return\n"  // 7
        "    ${ok}=    Run Keyword And Return Status    Press Keys    del\n"                 // 8
        "    Log    Press Keys    pagedown\n"                                                // 9: only text
        "    # Press Keys    pagedown\n"
        "    RPA.Windows.Send Keys    keys={pagedown}\n"
        "*** Keywords ***\n"
        "Rolar\n"
        "    Press Keys    page down\n";  // 14
    std::vector<std::string> warnings;
    for (const auto& key : unknown_key_names(script)) warnings.push_back(key_name_warning(key));
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "Warning: unknown key name 'pagedown' in Press Keys (line 4); use page_down",
                            "Warning: unknown key name 'PageUp' in Press Keys (line 4); use page_up",
                            "Warning: unknown key name 'Escape' in Press Keys (line 4); use esc",
                            "Warning: unknown key name 'f21' in Press Keys (line 4)",
                            "Warning: unknown key name 'ctrl+shift+s' in Press Keys (line 4); use ctrl    shift    s",
                            "Warning: unknown key name 'win' in Press Keys (line 5); use cmd",
                            "Warning: unknown key name 'capslock' in Press Keys (line 5); use caps_lock",
                            "Warning: unknown key name 'return' in Press Keys (line 7); use enter",
                            "Warning: unknown key name 'del' in Press Keys (line 8); use delete",
                            "Warning: unknown key name 'page down' in Press Keys (line 14); use page_down",
                        }));
}

}  // namespace
}  // namespace ombrix
