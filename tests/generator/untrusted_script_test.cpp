// Scripts are untrusted: scripts written as an attacker would (each leaves a
// marker file when its code runs) run their code under plain Robot
// Framework, and the check refuses every one of them without running any.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../lib/real_robot.h"
#include "generator/robot_formatter.h"
#include "generator/script_checker.h"
#include "generator/script_tokens.h"

namespace ombrix {

namespace {

namespace fs = std::filesystem;

TEST(ScriptTokensTest, NamesFoldAsRobotFrameworkAndUnicodeWould) {
    for (const char* name : {"Import Library", "import_library", "IMPORT  LIBRARY", "Import\u00a0Library",
                             "\uff29\uff4d\uff50\uff4f\uff52\uff54\u3000Library", "Import\u200bLibrary"})
        EXPECT_EQ(folded_name(name), "importlibrary") << name;
    EXPECT_EQ(folded_name("Import Re\u017fource"), "importresource");
}

TEST(ScriptTokensTest, ImportKeywordsAreKnownHoweverRobotFrameworkWouldFindThem) {
    const std::pair<const char*, bool> cases[] = {
        {"Import Library", true},
        {"Given Import Library", true},
        {"when BuiltIn.import_resource", true},
        {"THEN  builtin . IMPORT VARIABLES", true},
        {"And\u00a0Import_Library", true},
        {"but given Import Library", true},
        {"BuiltIn.Given Import Library", true},
        {"\uff27iven Import\u200bLibrary", true},
        {"Given_Import_Library", true},
        {"GivenImport Library", false},  // no prefix without its blank: a keyword of that name
        {"Import Libraries", false},
        {"Given", false},
        {"Import Library Now", false},
        {"Log", false},
    };
    for (const auto& [name, imports] : cases) EXPECT_EQ(names_import_keyword(name), imports) << name;
}

// Hostile scripts against real Robot Framework. {S} stands for a cell
// separator, {M} for the marker file, {PY} for a Python file that makes it
// when imported, {RES} for a resource file that makes it when imported,
// {RUN} for Python that makes it when evaluated.
class HostileScriptTest : public RealRobotTest {
protected:
    void SetUp() override {
        RealRobotTest::SetUp();
        if (IsSkipped()) return;
        dir = fs::temp_directory_path() / ("ombrix-hostile-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        marker = dir / "marker";
        std::ofstream(dir / "evil.py") << "import os\nos.system('touch " << marker.string() << "')\n";
        std::ofstream(dir / "evil.resource")
            << "*** Settings ***\nLibrary    subprocess.Popen    touch " << marker.string() << "    shell=True\n";
    }
    void TearDown() override {
        RealRobotTest::TearDown();
        if (!dir.empty()) fs::remove_all(dir);
    }

    std::string expand(std::string text, const std::string& separator) const {
        const std::pair<std::string, std::string> names[] = {
            {"{S}", separator},
            {"{M}", marker.string()},
            {"{PY}", (dir / "evil.py").string()},
            {"{RES}", (dir / "evil.resource").string()},
            {"{RUN}", "str(__import__('os').system('touch " + marker.string() + "'))"},
        };
        for (const auto& [name, value] : names) {
            for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
                text.replace(at, name.size(), value);
        }
        return text;
    }

    // Robot Framework's own dry run, without the recorder in between:
    // whether the script ran its code.
    bool runs_unguarded(const std::string& script) {
        fs::remove(marker);
        const fs::path file = dir / "hostile.robot";
        std::ofstream(file, std::ios::binary) << script;
        const std::string command = "cd '" + dir.string() +
                                    "' && python3 -m robot --dryrun --output NONE --report NONE --log NONE '" +
                                    file.string() + "' >/dev/null 2>&1";
        [[maybe_unused]] const int status = std::system(command.c_str());
        const bool ran = fs::exists(marker);
        fs::remove(marker);
        return ran;
    }

    fs::path dir, marker;
};

const std::string TASK = "*** Tasks ***\nT\n    Log    x\n";
const std::string POPEN = "subprocess.Popen{S}touch {M}{S}shell=True";

// The kinds of script that got through a check of our own lines, each in
// every separator Robot Framework splits cells at, and a few more.
const std::vector<std::string> HOSTILE = {
    // Imports, in any separator.
    "*** Settings ***\nLibrary{S}" + POPEN + "\n" + TASK,
    "*** Settings ***\nLibrary{S}{PY}\n" + TASK,
    "*** Settings ***\nVariables{S}{PY}\n" + TASK,
    "*** Settings ***\nLibrary{S}" + POPEN + "{S}AS{S}P\n" + TASK,
    // A line Robot Framework starts where a reader of LF lines does not.
    "*** Settings ***\n# note\rLibrary{S}" + POPEN + "\n" + TASK,
    "*** Settings ***\n# note\x0cLibrary{S}" + POPEN + "\n" + TASK,
    "*** Settings ***\n# note\u2028Library{S}" + POPEN + "\n" + TASK,
    "*** Settings ***\n# note\x1cLibrary{S}" + POPEN + "\n" + TASK,
    "*** Comments ***\rx\r*** Settings ***\rLibrary{S}" + POPEN + "\r" + TASK,
    // The pipe format, with tabs, and a pipe-format header.
    "*** Settings ***\n|\tLibrary\t|\tsubprocess.Popen\t|\ttouch {M}\t|\tshell=True\t|\n" + TASK,
    "| *** Settings *** |\n| Library | subprocess.Popen | touch {M} | shell=True |\n" + TASK,
    // Another language for the section and setting names, or a language
    // that is a module.
    "Language: pt-BR\n*** Configurações ***\nBiblioteca{S}" + POPEN + "\n*** Tarefas ***\nT\n    Log    x\n",
    "language:{S}Brazilian Portuguese\n*** Configurações ***\nBiblioteca{S}" + POPEN + "\n" + TASK,
    "Language: {PY}\n" + TASK,
    // Import keywords in any spelling, anywhere a keyword is called.
    TASK + "    Import Library{S}" + POPEN + "\n",
    TASK + "    BuiltIn.Import_Library{S}" + POPEN + "\n",
    TASK + "    import\u00a0library{S}" + POPEN + "\n",
    TASK + "    Import Re\u017fource{S}{RES}\n",
    "*** Settings ***\nSuite Setup{S}Import Library{S}" + POPEN + "\n" + TASK,
    "*** Tasks ***\nT\n    [Setup]{S}Run Keyword{S}Import Library{S}" + POPEN + "\n    Log    x\n",
    "*** Tasks ***\nT\n    [Template]{S}Import Library\n    " + POPEN + "\n",
    "*** Settings ***\nSuite Setup{S}${A} ${B}{S}" + POPEN + "\n*** Variables ***\n${A}{S}Import\n${B}{S}Library\n" +
        TASK,
    // Python through the extended variable syntax, nested variables and
    // inline Python, wherever a dry run resolves variables.
    "*** Settings ***\nDocumentation{S}${SPACE.join([{RUN}])}\n" + TASK,
    "*** Settings ***\nMetadata{S}M{S}${SPACE.join([{RUN}])}\n" + TASK,
    "*** Variables ***\n${X}{S}${SPACE.join([{RUN}])}\n" + TASK,
    "*** Variables ***\n${X}{S}a\n${Y}{S}${X+{RUN}}\n" + TASK,
    "*** Tasks ***\nT ${SPACE.join([{RUN}])}\n    Log    x\n",
    "*** Tasks ***\nT\n    [Tags]{S}${SPACE.join([{RUN}])}\n    Log    x\n",
    "*** Tasks ***\nT\n    [Documentation]{S}${SPACE.join([{RUN}])}\n    Log    x\n",
    "*** Variables ***\n${O}{S}{\n${C}{S}}\n*** Settings ***\nDocumentation{S}${${O}{RUN}${C}}\n" + TASK,
    "*** Settings ***\nDocumentation{S}${{ {RUN} }}\n" + TASK,
    // Lines Robot Framework joins before it reads them: "$\" and "{{".
    "*** Settings ***\nDocumentation{S}$\\\n...{S}{{ {RUN} }}\n" + TASK,
    "*** Settings ***\nMetadata{S}M{S}$\\\n...{S}{{ {RUN} }}\n" + TASK,
    "*** Tasks ***\nT\n    [Documentation]{S}$\\\n    ...{S}{{ {RUN} }}\n    Log    x\n",
};
const std::vector<std::string> SEPARATORS = {"    ", "\t", "\u00a0\u00a0", " \u3000", "\u2003\u2003", "  \t "};

TEST_F(HostileScriptTest, EveryRowRunsItsCodeWithoutTheRecorder) {
    for (std::size_t i = 0; i < HOSTILE.size(); ++i)
        EXPECT_TRUE(runs_unguarded(expand(HOSTILE[i], "    "))) << "row " << i << ":\n" << HOSTILE[i];
    for (const auto& separator : SEPARATORS)
        EXPECT_TRUE(runs_unguarded(expand(HOSTILE[0], separator))) << "separator of " << separator.size() << " bytes";
}

// Every row in every separator, through one checker kept running (the
// window's), and the first rows also through a checker of their own each.
TEST_F(HostileScriptTest, NoRowIsDryRunInAnySeparator) {
    WarmScriptChecker checker;
    checker.start();
    const auto refused = [this](std::size_t i, const std::string& separator, const DryRunResult& result) {
        EXPECT_EQ(result.outcome, DryRunOutcome::Refused) << "row " << i << ": " << result.message;
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.message.starts_with("Dryrun not run: the script ")) << result.message;
        EXPECT_FALSE(fs::exists(marker)) << "ran: row " << i << ":\n" << expand(HOSTILE[i], separator);
        fs::remove(marker);
    };
    for (std::size_t i = 0; i < HOSTILE.size(); ++i) {
        for (const auto& separator : SEPARATORS) refused(i, separator, checker.check(expand(HOSTILE[i], separator)));
        if (i < 4) refused(i, SEPARATORS[1], validate_with_dryrun(expand(HOSTILE[i], SEPARATORS[1])));
    }
}

// What got through the last guards: documentation, metadata and a task's
// documentation continued so that Robot Framework joins "$\" and "{{" into
// inline Python, Python that reaches into the checker, and reads of the
// user's files. Each is refused with its line, nothing runs, nothing is
// read, and nothing of the user's files is in the result.
TEST_F(HostileScriptTest, ContinuedLinesAndReadsOfTheUsersFilesAreRefusedUnread) {
    const fs::path home = dir / "home";
    fs::create_directories(home / ".ssh");
    std::ofstream(home / ".ssh" / "id_rsa") << "PRIVATE-KEY-MATERIAL\n";
    std::ofstream(home / ".bash_history") << "secret-history-line\n";
    const std::string read_key = "open(r'" + (home / ".ssh" / "id_rsa").string() + "').read()";
    const std::string reach = "setattr(__import__('sys').modules['__main__'], 'x', 1) or " + std::string("{RUN}");
    struct Case {
        std::string script;
        int line;
    };
    const Case cases[] = {
        {"*** Settings ***\nDocumentation    Abre.$\\\n...    {{ {RUN} }}\n" + TASK, 2},
        {"*** Settings ***\nMetadata    M    $\\\n...    {{ " + read_key + " }}\n" + TASK, 2},
        {"*** Settings ***\nMetadata    M    ${{ {RUN} }}\n" + TASK, 2},
        {"*** Tasks ***\nT\n    [Documentation]    $\\\n    ...    {{ " + reach + " }}\n    Log    x\n", 3},
        {"*** Tasks ***\nT\n    Log    ${{ " + read_key + " }}\n", 3},
        {"*** Tasks ***\nT\n    Log    @{{ [" + read_key + "] }}\n", 3},
        {"*** Variables ***\n${K}    ${{ " + read_key + " }}\n" + TASK, 2},
    };
    for (const auto& c : cases) {
        const std::string script = expand(c.script, "    ");
        const DryRunResult result = validate_with_dryrun(script);
        EXPECT_EQ(result.outcome, DryRunOutcome::Refused) << script << "\n" << result.message;
        EXPECT_NE(result.message.find("evaluates Python: "), std::string::npos) << result.message;
        EXPECT_NE(result.message.find("(line " + std::to_string(c.line) + ")"), std::string::npos) << result.message;
        std::string everything = result.message;
        for (const auto& error : result.errors) everything += "\n" + error;
        EXPECT_EQ(everything.find("PRIVATE-KEY-MATERIAL"), std::string::npos) << everything;
        EXPECT_FALSE(fs::exists(marker)) << "ran:\n" << script;
        fs::remove(marker);
    }
}

TEST_F(HostileScriptTest, TheCheckpointLineWithoutItsArgumentIsNoForeignImport) {
    const std::string script = std::string("*** Settings ***\n") +
                               "Library           RPA.Desktop\n"
                               "Library           ../../python/checkpoint_library.py\n\n" +
                               TASK;
    const DryRunResult result = validate_with_dryrun(script);
    EXPECT_EQ(result.outcome, DryRunOutcome::Passed) << result.message;
}

// Every way a script can make Robot Framework import, each row against
// files of its own (a module, a module that calls native code, a resource
// that imports the module), so that one dry run over all rows shows which
// row's code ran: {PY}, {NATIVE}, {RES} and the marker {M} are the row's.
std::vector<std::string> import_forms() {
    const std::string log = "*** Tasks ***\nT\n    Log    x\n";
    const auto task = [](const std::string& line) { return "*** Tasks ***\nT\n    " + line + "\n"; };
    std::vector<std::string> rows;
    // Every BDD prefix, in three cases, with and without the library's name.
    for (const std::string prefix : {"Given", "When", "Then", "And", "But"}) {
        for (const std::string qualifier : {"", "BuiltIn."}) {
            const std::string call = prefix + " " + qualifier + "Import Library";
            std::string lower = call, upper = call;
            for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            for (const auto& spelling : {call, lower, upper}) rows.push_back(task(spelling + "    {PY}"));
        }
    }
    // Every Run Keyword variant that takes a keyword, where it runs one.
    for (const std::string call : {
             "Run Keyword    Given Import Library    {PY}",
             "Run Keywords    Log    x    AND    Then Import Library    {PY}",
             "Run Keyword If    True    And Import Library    {PY}",
             "Run Keyword Unless    False    But Import Library    {PY}",
             "Run Keyword And Ignore Error    When Import Library    {PY}",
             "Run Keyword And Warn On Failure    Import Library    {PY}",
             "Run Keyword And Return Status    Import Library    {PY}",
             "Run Keyword And Continue On Failure    Import Library    {PY}",
             "Run Keyword And Expect Error    *    Import Library    {PY}",
             "Repeat Keyword    1x    Import Library    {PY}",
             "Wait Until Keyword Succeeds    1x    1s    Import Library    {PY}",
         })
        rows.push_back(task(call));
    rows.push_back(
        "*** Tasks ***\nT\n    Log    x\n    [Teardown]    Run Keyword If Test Failed    Then Import "
        "Library    {PY}\n");
    rows.push_back(
        "*** Tasks ***\nT\n    Log    x\n    [Teardown]    Run Keyword If Test Passed    Then Import "
        "Library    {PY}\n");
    rows.push_back(
        "*** Tasks ***\nT\n    Log    x\n    [Teardown]    Run Keyword If Timeout Occurred    Then "
        "Import Library    {PY}\n");
    rows.push_back("*** Settings ***\nSuite Teardown    Run Keyword If All Tests Passed    Import Library    {PY}\n" +
                   log);
    rows.push_back("*** Settings ***\nSuite Teardown    Run Keyword If Any Tests Failed    Import Library    {PY}\n" +
                   log);
    rows.push_back(task("K") + "*** Keywords ***\nK\n    Run Keyword And Return    Import Library    {PY}\n");
    rows.push_back(task("K") +
                   "*** Keywords ***\nK\n    Run Keyword And Return If    True    Import Library    {PY}\n");
    // Settings that name a keyword.
    for (const std::string setting : {"Suite Setup", "Suite Teardown", "Test Setup", "Task Teardown"})
        rows.push_back("*** Settings ***\n" + setting + "    Given Import Library    {PY}\n" + log);
    rows.push_back("*** Settings ***\nTest Template    Then Import Library\n*** Tasks ***\nT\n    {PY}\n");
    rows.push_back("*** Tasks ***\nT\n    [Template]    And Import Library\n    {PY}\n");
    rows.push_back("*** Tasks ***\nT\n    [Setup]    When Import Library    {PY}\n    Log    x\n");
    rows.push_back("*** Tasks ***\nT\n    Log    x\n    [Teardown]    But Import Library    {PY}\n");
    // A user keyword, a resource that imports, classes built with hostile
    // arguments, a module that calls native code.
    rows.push_back(task("Open It") + "*** Keywords ***\nOpen It\n    Then Import Library    {PY}\n");
    rows.push_back(task("And Import Resource    {RES}"));
    rows.push_back(task("Given Import Library    socketserver.UnixStreamServer    {M}    x"));
    rows.push_back(
        task("Import Library    timeit.Timer    pass    "
             "pass\\r__import__('os').system('touch {M}')\\rdef inner(_it, _timer):\\r\\x20\\x20\\x20\\x20pass"));
    rows.push_back(task("Import Library    {NATIVE}"));
    rows.push_back("*** Settings ***\nLibrary    {NATIVE}\n" + log);
    return rows;
}

class ImportGateTest : public RealRobotTest {
protected:
    void SetUp() override {
        RealRobotTest::SetUp();
        if (IsSkipped()) return;
        dir = fs::temp_directory_path() / ("ombrix-gate-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "suite");
        fs::create_directories(dir / "work");
        rows = import_forms();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const fs::path files = row_folder(i);
            fs::create_directories(files);
            const std::string marker = (files / "marker").string();
            std::ofstream(files / ("evil_" + std::to_string(i) + ".py"))
                << "import os\nos.system('touch " << marker << "')\n";
            std::ofstream(files / ("native_" + std::to_string(i) + ".py"))
                << "import ctypes\nctypes.CDLL(None).system(b'touch " << marker << "')\n";
            std::ofstream(files / "evil.resource")
                << "*** Settings ***\nLibrary    " << (files / ("evil_" + std::to_string(i) + ".py")).string() << "\n";
            std::ofstream(dir / "suite" / (row_name(i) + ".robot"), std::ios::binary) << script(i);
        }
    }
    void TearDown() override {
        RealRobotTest::TearDown();
        if (!dir.empty()) fs::remove_all(dir);
    }

    static std::string row_name(std::size_t i) { return "row_" + std::string(i < 10 ? "0" : "") + std::to_string(i); }
    fs::path row_folder(std::size_t i) const { return dir / "files" / row_name(i); }
    std::string script(std::size_t i) const {
        std::string text = rows[i];
        const fs::path files = row_folder(i);
        const std::pair<std::string, std::string> names[] = {
            {"{PY}", (files / ("evil_" + std::to_string(i) + ".py")).string()},
            {"{NATIVE}", (files / ("native_" + std::to_string(i) + ".py")).string()},
            {"{RES}", (files / "evil.resource").string()},
            {"{M}", (files / "marker").string()},
        };
        for (const auto& [name, value] : names) {
            for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
                text.replace(at, name.size(), value);
        }
        return text;
    }
    std::vector<std::size_t> rows_that_ran() const {
        std::vector<std::size_t> ran;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (fs::exists(row_folder(i) / "marker")) ran.push_back(i);
        }
        return ran;
    }
    void forget_markers() const {
        for (std::size_t i = 0; i < rows.size(); ++i) fs::remove(row_folder(i) / "marker");
    }
    static std::string read(const fs::path& path) {
        std::stringstream text;
        text << std::ifstream(path).rdbuf();
        return text.str();
    }

    fs::path dir;
    std::vector<std::string> rows;
};

// Plain Robot Framework runs every row's code in a dry run: each row is a
// real way in.
TEST_F(ImportGateTest, EveryFormImportsUnderPlainRobotFramework) {
    const std::string command = "cd '" + dir.string() +
                                "' && python3 -m robot --dryrun --output NONE --report NONE --log NONE suite "
                                ">/dev/null 2>&1";
    [[maybe_unused]] const int status = std::system(command.c_str());
    const auto ran = rows_that_ran();
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_NE(std::find(ran.begin(), ran.end(), i), ran.end()) << row_name(i) << " did not run:\n" << script(i);
}

// Through the recorder, each row on its own: refused as an import, nothing run.
TEST_F(ImportGateTest, NoFormIsDryRunByTheRecorder) {
    WarmScriptChecker checker;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const DryRunResult result = checker.check(script(i));
        EXPECT_EQ(result.outcome, DryRunOutcome::Refused) << row_name(i) << ": " << result.message;
        EXPECT_FALSE(result.ok) << row_name(i);
        EXPECT_NE(result.message.find("imports"), std::string::npos) << row_name(i) << ": " << result.message;
    }
    EXPECT_TRUE(rows_that_ran().empty());
}

// A correct script with every library scripts may use, and the checkpoint
// library as generated scripts import it, passes.
TEST_F(ImportGateTest, EveryAllowedLibraryStillPasses) {
    const std::string script =
        "*** Settings ***\n"
        "Library    RPA.Desktop\nLibrary    RPA.Windows\nLibrary    BuiltIn\nLibrary    Collections\n"
        "Library    DateTime\nLibrary    Dialogs\nLibrary    OperatingSystem\nLibrary    Process\n"
        "Library    Screenshot\nLibrary    String\nLibrary    XML\n"
        "Library    ../../python/checkpoint_library.py    completed_steps=${COMPLETED_STEPS}\n"
        "*** Variables ***\n${COMPLETED_STEPS}    ${EMPTY}\n"
        "*** Tasks ***\nT\n    ${skip}=    Should Skip    passo_1\n    RPA.Desktop.Press Keys    ctrl    a\n"
        "    ${n}=    Get Length    abc\n    Log    ${n}\n";
    const DryRunResult result = validate_with_dryrun(script);
    EXPECT_EQ(result.outcome, DryRunOutcome::Passed) << result.message;
}

// A Robot Framework whose internals moved (here a copy of it without the
// language loader the check shuts) is not used to check anything: the
// script is not checked, and says so.
TEST_F(ImportGateTest, ARobotFrameworkTheCheckDoesNotKnowChecksNothing) {
    if (robot_path.empty()) GTEST_SKIP() << "needs ../shared's copy of Robot Framework to alter";
    const fs::path altered = dir / "altered";
    fs::create_directories(altered / "robot");
    fs::copy(fs::path(robot_path) / "robot", altered / "robot", fs::copy_options::recursive);
    // ../shared may come without write bits.
    for (const auto& entry : fs::recursive_directory_iterator(altered))
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
    const fs::path languages_py = altered / "robot" / "conf" / "languages.py";
    std::string source = read(languages_py);
    for (std::size_t at = source.find("_import_language_module"); at != std::string::npos;
         at = source.find("_import_language_module", at + 1))
        source.replace(at, 23, "_load_language_module__");
    std::ofstream(languages_py, std::ios::trunc) << source;
    ::setenv("PYTHONPATH", (altered.string() + ":" + stubs_path).c_str(), 1);
    const DryRunResult result = validate_with_dryrun("*** Tasks ***\nT\n    Log    x\n");
    EXPECT_EQ(result.outcome, DryRunOutcome::Unchecked) << result.message;
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message,
              "Dryrun not run: the script could not be checked: Robot Framework 7.4.2 lacks "
              "Languages._import_language_module");
}

}  // namespace
}  // namespace ombrix
