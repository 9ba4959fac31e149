// Scripts are untrusted: what decides whether one may be dry-run, and real
// Robot Framework runs of scripts written as an attacker would (each leaves
// a marker file when its code runs).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../lib/real_robot.h"
#include "generator/robot_formatter.h"
#include "generator/script_tokens.h"

namespace ombrix {

extern const std::string_view ROBOT_GUARD;

namespace {

namespace fs = std::filesystem;

TEST(ScriptTokensTest, OnlyPlainVariablesPass) {
    const std::pair<const char*, const char*> cases[] = {
        {"plain ${NAME} and @{LIST} and &{DICT} ${MY VAR} ${x}=", ""},
        {"${SCREENSHOT_DIR}${/}01-tela.png ${:} ${\\n} ${USUÁRIO}", ""},
        {"${LIST}[0] ${D}[key with blanks][1:2] 100% {braces} $notavar @home", ""},
        {"${{ 1 + 1 }}", "evaluates Python: ${{"},
        {"@{{ [1] }}", "evaluates Python: @{{"},
        {"%{PLATFORM_JWT_TOKEN}", "reads the environment: %{PLATFORM_JWT_TOKEN}"},
        {"%{HOME=x}", "reads the environment: %{HOME=x}"},
        {"${SPACE.join(['a'])}", "uses a variable that is not a plain name: ${SPACE.join(['a'])}"},
        {"${X+str(1)}", "uses a variable that is not a plain name: ${X+str(1)}"},
        {"${SPACE * 4}", "uses a variable that is not a plain name: ${SPACE * 4}"},
        {"${${O}x}", "uses a variable that is not a plain name: ${${O}"},
        {"${A  B}", "uses a variable that is not a plain name: ${A  B}"},
        {"${ A}", "uses a variable that is not a plain name: ${ A}"},
        {"${A\u00a0B}", "uses a variable that is not a plain name: ${A\u00a0B}"},
        {"${A}[${{1}}]", "uses a variable that is not a plain name: ${A}[${{1}}]"},
        {"${unclosed", "uses a variable that is not a plain name: ${unclosed"},
        {"\\${X.y}", "uses a variable that is not a plain name: ${X.y}"},
    };
    for (const auto& [value, problem] : cases) EXPECT_EQ(variable_problem(value), problem) << value;
}

TEST(ScriptTokensTest, NamesFoldAsRobotFrameworkAndUnicodeWould) {
    for (const char* name : {"Import Library", "import_library", "IMPORT  LIBRARY", "Import\u00a0Library",
                             "\uff29\uff4d\uff50\uff4f\uff52\uff54\u3000Library", "Import\u200bLibrary"})
        EXPECT_EQ(folded_name(name), "importlibrary") << name;
    EXPECT_EQ(folded_name("Import Re\u017fource"), "importresource");
}

TEST(ScriptTokensTest, LanguageLinesAreFoundWhereverPythonBreaksLines) {
    const std::pair<std::string, int> cases[] = {
        {"Language: pt-BR\n*** Tasks ***\n", 1},
        {"\xef\xbb\xbf  LANGUAGE:fi\n", 1},
        {"*** Tasks ***\rlanguage: x\n", 2},
        {"a\r\nb\x0c| Language : x |\n", 3},
        {"a\u2028\u00a0L\u0430nguage: x\n", 0},  // a Cyrillic "а": not the word Robot Framework looks for
        {"a\u2029\uff2c\uff41nguage: x\n", 2},   // full-width letters fold to it
        {"*** Tasks ***\nT\n    Log    Language: x\n", 0},
    };
    for (const auto& [script, line] : cases) {
        const auto found = language_lines(script);
        if (line == 0) {
            EXPECT_TRUE(found.empty()) << script;
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << script;
        EXPECT_EQ(found[0].line, line) << script;
    }
}

TEST(ScriptTokensTest, TheReadingsStatementsAreJudged) {
    const Json reading = Json::parse(R"({"languages": [], "statements": [
        [["LIBRARY", "Library", 2, 0], ["NAME", "RPA.Desktop", 2, 11]],
        [["LIBRARY", "Library", 3, 0], ["NAME", "../../python/checkpoint_library.py", 3, 11]],
        [["LIBRARY", "Library", 4, 0], ["NAME", "../../python/checkpoint_library.py", 4, 11],
         ["ARGUMENT", "completed_steps=${COMPLETED_STEPS}", 4, 40]],
        [["LIBRARY", "Library", 5, 0], ["NAME", "RPA.Desktop", 5, 11], ["AS", "AS", 5, 30], ["NAME", "D", 5, 36]],
        [["RESOURCE", "Resource", 6, 0], ["NAME", "x.resource", 6, 11]],
        [["SUITE SETUP", "Suite Setup", 7, 0], ["NAME", "${A} ${B}", 7, 15], ["ARGUMENT", "x", 7, 28]],
        [["KEYWORD", "Open ${app}", 9, 4]],
        [["KEYWORD", "Run Keyword", 10, 4], ["ARGUMENT", "BuiltIn . Import_Variables", 10, 19]],
        [["CONFIG", "Language: x", 1, 0]],
        [["TESTCASE NAME", "T %{HOME}", 8, 0]]
    ]})");
    std::vector<std::string> found;
    for (const auto& use : unsafe_token_uses(reading)) found.push_back(std::to_string(use.line) + " " + use.what);
    const std::vector<std::string> expected = {
        "1 configures a language: Language: x", "5 imports Library    RPA.Desktop    AS    D",
        "6 imports Resource    x.resource",     "7 names a keyword with a variable: ${A} ${B}",
        "8 reads the environment: %{HOME}",     "10 imports at run time: Run Keyword    BuiltIn . Import_Variables",
    };
    EXPECT_EQ(found, expected);
    EXPECT_EQ(unsafe_token_uses(Json::parse(R"({"error": "bad file"})")).front().what,
              "cannot be read by Robot Framework: bad file");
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
};
const std::vector<std::string> SEPARATORS = {"    ", "\t", "\u00a0\u00a0", " \u3000", "\u2003\u2003", "  \t "};

TEST_F(HostileScriptTest, EveryRowRunsItsCodeWithoutTheRecorder) {
    for (std::size_t i = 0; i < HOSTILE.size(); ++i)
        EXPECT_TRUE(runs_unguarded(expand(HOSTILE[i], "    "))) << "row " << i << ":\n" << HOSTILE[i];
    for (const auto& separator : SEPARATORS)
        EXPECT_TRUE(runs_unguarded(expand(HOSTILE[0], separator))) << "separator of " << separator.size() << " bytes";
}

TEST_F(HostileScriptTest, NoRowIsDryRunInAnySeparator) {
    const auto refused = [this](std::size_t i, const std::string& separator) {
        const std::string script = expand(HOSTILE[i], separator);
        const DryRunResult result = validate_with_dryrun(script);
        EXPECT_EQ(result.outcome, DryRunOutcome::Refused) << "row " << i << ": " << result.message;
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.message.starts_with("Dryrun not run: the script ")) << result.message;
        EXPECT_FALSE(fs::exists(marker)) << "ran: row " << i << ":\n" << script;
        fs::remove(marker);
    };
    // Every separator for the imports, two for each other row (a dry run
    // reading takes a Python start).
    for (std::size_t i = 0; i < HOSTILE.size(); ++i) {
        if (i < 4) {
            for (const auto& separator : SEPARATORS) refused(i, separator);
        } else {
            refused(i, SEPARATORS[0]);
            refused(i, SEPARATORS[1 + i % (SEPARATORS.size() - 1)]);
        }
    }
}

// The second line: the guard stops a program the script starts, a write
// outside its folder, and a connection, even when it is handed a script
// the recorder would refuse.
TEST_F(HostileScriptTest, TheGuardStopsWhatGetsThrough) {
    const fs::path work = dir / "work";
    fs::create_directories(work);
    std::ofstream(work / "robot_guard.py") << ROBOT_GUARD;
    std::ofstream(work / "hostile.robot")
        << expand("*** Settings ***\nLibrary    " + POPEN +
                      "\nDocumentation    ${{ open(r'{M}', 'w').write('x') }} "
                      "${{ __import__('socket').create_connection(('127.0.0.1', 9)) }}\n" +
                      TASK,
                  "    ");
    const std::string command = "cd '" + work.string() + "' && TMPDIR='" + work.string() +
                                "' OMBRIX_ROBOT_PYTHONPATH=\"$PYTHONPATH\" python3 -E -B robot_guard.py dryrun "
                                "--outputdir . hostile.robot > out.txt 2>&1";
    [[maybe_unused]] const int status = std::system(command.c_str());
    std::stringstream out;
    out << std::ifstream(work / "out.txt").rdbuf();
    EXPECT_FALSE(fs::exists(marker)) << out.str();
    for (const char* event :
         {"[GUARD] blocked subprocess.Popen", "[GUARD] blocked open", "[GUARD] blocked socket.connect"})
        EXPECT_NE(out.str().find(event), std::string::npos) << event << "\n" << out.str();
}

TEST_F(HostileScriptTest, TheCheckpointLineWithoutItsArgumentIsNoForeignImport) {
    const std::string script = std::string("*** Settings ***\n") +
                               "Library           RPA.Desktop\n"
                               "Library           ../../python/checkpoint_library.py\n\n" +
                               TASK;
    const DryRunResult result = validate_with_dryrun(script);
    EXPECT_EQ(result.outcome, DryRunOutcome::Passed) << result.message;
}

}  // namespace
}  // namespace ombrix
