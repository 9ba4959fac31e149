#include "generator/script_imports.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../lib/real_robot.h"
#include "generator/robot_formatter.h"

namespace ombrix {
namespace {

namespace fs = std::filesystem;

const std::string HEADER = "*** Settings ***\n";
const std::string TASK = "\n*** Tasks ***\nT\n    Log    x\n";

TEST(UnsafeUsesTest, WhatGeneratedScriptsImportIsAllowed) {
    const std::string script = HEADER +
                               "Library           RPA.Desktop\n"
                               "Library           RPA.Windows\n"
                               "Library           ../../python/checkpoint_library.py    "
                               "completed_steps=${COMPLETED_STEPS}\n"
                               "Library    ../../python/checkpoint_library.py\n"
                               "library    Collections    # a comment\n"
                               "| Library | String |\n"
                               "Documentation    Uses ${VAR} and {{braces}}\n" +
                               TASK + "    Log    Import Library is only text here? no: a cell of its own\n";
    EXPECT_TRUE(unsafe_uses(script).empty()) << describe_unsafe_uses(unsafe_uses(script));
}

TEST(UnsafeUsesTest, EverythingElseIsListedWithItsLine) {
    struct Case {
        std::string lines;  // after the Settings header (line 2 on)
        std::string what;
        int line;
    };
    const Case cases[] = {
        {"Library    subprocess.Popen    args=touch /tmp/x    shell=True\n",
         "imports Library    subprocess.Popen    args=touch /tmp/x    shell=True", 2},
        {"Library    /some/evil.py\n", "imports Library    /some/evil.py", 2},
        {"Library    evil.py\n", "imports Library    evil.py", 2},
        {"Library    os\n", "imports Library    os", 2},
        {"Library    RPA.Desktop    WITH NAME    D\n", "imports Library    RPA.Desktop    WITH NAME    D", 2},
        {"Library    RPA.Windows\n...    timeout=1\n", "imports Library    RPA.Windows    timeout=1", 2},
        {"Library    Remote    http://127.0.0.1:8270\n", "imports Library    Remote    http://127.0.0.1:8270", 2},
        {"Library    Remote\n", "imports Library    Remote", 2},
        {"Library    ../../python/checkpoint_library.py    completed_steps=x\n",
         "imports Library    ../../python/checkpoint_library.py    completed_steps=x", 2},
        {"Variables    evil.py\n", "imports Variables    evil.py", 2},
        {"Resource    common.resource\n", "imports Resource    common.resource", 2},
        {"    Library    evil\n", "imports Library    evil", 2},
        {"| Library | evil |\n", "imports Library    evil", 2},
        {"Library\tevil\n", "imports Library    evil", 2},
        {"Documentation    ${{ __import__('os').system('id') }}\n", "evaluates Python: ${{", 2},
        {"Suite Setup    Import Library    /tmp/evil.py\n",
         "imports at run time: Suite Setup    Import Library    /tmp/evil.py", 2},
        {"Library    RPA.Desktop\n*** Tasks ***\nT\n    BuiltIn.Import Variables    v.py\n",
         "imports at run time: BuiltIn.Import Variables    v.py", 5},
        {"Library    RPA.Desktop\n*** Variables ***\n${X}    @{{ [1] }}\n", "evaluates Python: @{{", 4},
        {"Library    RPA.Desktop\n*** Keywords ***\nK\n    Run Keyword    import_resource    r.resource\n",
         "imports at run time: Run Keyword    import_resource    r.resource", 5},
    };
    for (const auto& c : cases) {
        const auto uses = unsafe_uses(HEADER + c.lines + TASK);
        ASSERT_EQ(uses.size(), 1u) << c.lines << describe_unsafe_uses(uses);
        EXPECT_EQ(uses[0].what, c.what) << c.lines;
        EXPECT_EQ(uses[0].line, c.line) << c.lines;
    }
    // Every problem, in line order, in one description.
    EXPECT_EQ(describe_unsafe_uses(unsafe_uses("*** Settings ***\nVariables    a.py\nResource    b.resource\n")),
              "imports Variables    a.py (line 2); imports Resource    b.resource (line 3)");
    // Imports in other sections are not settings.
    EXPECT_TRUE(unsafe_uses("*** Tasks ***\nLibrary\n    Library    evil\n").empty());
}

// Real dry runs with Robot Framework (../shared/robotframework): a script
// that would run code while being parsed is never handed to it, so its
// marker file is never made; a script that imports only what generated
// scripts use is dry-run for real.
class UnsafeDryRunTest : public RealRobotTest {
protected:
    void SetUp() override {
        RealRobotTest::SetUp();
        if (IsSkipped()) return;
        dir = fs::temp_directory_path() / ("ombrix-unsafe-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        marker = dir / "marker";
        std::ofstream(dir / "evil.py") << "open(r'" << marker.string() << "', 'w').write('ran')\n";
        std::ofstream(dir / "evil.resource")
            << "*** Variables ***\n${R}    ${{ open(r'" << marker.string() << "', 'w').write('ran') }}\n";
    }
    void TearDown() override {
        RealRobotTest::TearDown();
        if (!dir.empty()) fs::remove_all(dir);
    }
    fs::path dir, marker;
};

TEST_F(UnsafeDryRunTest, NothingRunsAndACleanScriptPasses) {
    const std::string evil = (dir / "evil.py").string();
    const std::string touch = "${{ open(r'" + marker.string() + "', 'w').write('ran') }}";
    const std::string settings[] = {
        "Library    subprocess.Popen    args=touch " + marker.string() + "    shell=True\n",
        "Library    " + evil + "\n",
        "Variables    " + evil + "\n",
        "Resource    " + (dir / "evil.resource").string() + "\n",
        "Documentation    " + touch + "\n",
        "Metadata    M    " + touch + "\n",
        "Suite Setup    Import Library    " + evil + "\n",
    };
    for (const auto& line : settings) {
        const DryRunResult result = validate_with_dryrun(HEADER + line + TASK);
        EXPECT_FALSE(result.ok) << line;
        EXPECT_EQ(result.message.rfind("Dryrun not run: the script ", 0), 0u) << result.message;
        EXPECT_FALSE(fs::exists(marker)) << "ran: " << line;
    }
    const DryRunResult clean = validate_with_dryrun(HEADER + "Library    RPA.Desktop\nLibrary    Collections\n" + TASK +
                                                    "    RPA.Desktop.Press Keys    ctrl    c\n");
    EXPECT_TRUE(clean.ok) << clean.message;
    EXPECT_EQ(clean.message, "Dryrun validation passed");
}

}  // namespace
}  // namespace ombrix
