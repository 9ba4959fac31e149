// The check's side of the checker: which interpreter it starts, where and
// with what, and what it makes of each answer. A stand-in interpreter first
// and alone on PATH plays the checker.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "generator/robot_formatter.h"
#include "generator/script_checker.h"

namespace ombrix {

extern const std::string_view ROBOT_CHECK;

namespace {

namespace fs = std::filesystem;

const std::string READY = R"({"ready": {"robot": "7.4.2", "python": "3.11.7"}})";
const std::string CLEAN = R"({"errors": [], "refused": [], "missing": []})";

class DryRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        bin = fs::temp_directory_path() / ("ombrix-dryrun-" + std::to_string(::getpid()));
        fs::remove_all(bin);
        fs::create_directories(bin);
        saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", bin.c_str(), 1);
        const char* cache = std::getenv("XDG_CACHE_HOME");
        saved_cache = cache ? std::optional<std::string>(cache) : std::nullopt;
        ::setenv("XDG_CACHE_HOME", (bin / "cache").c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", saved_path.c_str(), 1);
        if (saved_cache)
            ::setenv("XDG_CACHE_HOME", saved_cache->c_str(), 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
        fs::remove_all(bin);
    }
    // A stand-in that logs each start, then runs `body`.
    void interpreter(const std::string& name, const std::string& body) {
        const auto path = bin / name;
        std::ofstream(path) << "#!/bin/sh\necho started >> '" << (bin / "starts").string() << "'\n" << body << "\n";
        ::chmod(path.c_str(), 0755);
    }
    // A stand-in that answers every request with `answer`.
    void answering(const std::string& answer) {
        std::ofstream(bin / "answer") << answer << "\n";
        interpreter("python3", "echo '" + READY +
                                   "'\nwhile read -r word size; do /usr/bin/head -c \"$size\" > /dev/null; /bin/cat '" +
                                   (bin / "answer").string() + "'; done");
    }
    int starts() const {
        std::ifstream in(bin / "starts");
        int count = 0;
        for (std::string line; std::getline(in, line);) ++count;
        return count;
    }
    static unsigned mode_of(const fs::path& path) {
        struct stat status {};
        return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path bin;
    std::string saved_path;
    std::optional<std::string> saved_cache;
};

TEST_F(DryRunTest, Answers) {
    struct Case {
        const char* name;
        std::string answer;
        DryRunOutcome outcome;
        bool ok;
        const char* message;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"nothing found", CLEAN, DryRunOutcome::Passed, true, "Dryrun validation passed", {}},
        {"errors",
         R"({"errors": ["Line 3: Non-existing setting 'Foo'.", "Line 9 (task 'T'): No keyword with name 'X' found."], )"
         R"("refused": [], "missing": []})",
         DryRunOutcome::Failed,
         false,
         "Dryrun errors:\nLine 3: Non-existing setting 'Foo'.\nLine 9 (task 'T'): No keyword with name 'X' found.",
         {"Line 3: Non-existing setting 'Foo'.", "Line 9 (task 'T'): No keyword with name 'X' found."}},
        {"a refusal",
         R"({"errors": ["Line 9: ignored"], "refused": [[3, "imports Library    subprocess.Popen"]], "missing": []})",
         DryRunOutcome::Refused,
         false,
         "Dryrun not run: the script imports Library    subprocess.Popen (line 3)",
         {"Line 3: imports Library    subprocess.Popen; generated scripts never do this"}},
        {"a library this machine lacks",
         R"({"errors": [], "refused": [], "missing": ["RPA.Desktop", "Easter"]})",
         DryRunOutcome::Failed,
         false,
         "Dryrun errors:\nLibrary RPA.Desktop is not installed here: its keywords were not checked",
         {}},
        {"a Robot Framework the check cannot read",
         R"({"unsupported": "Robot Framework 9.0 lacks KeywordStore._get_runner"})",
         DryRunOutcome::Unchecked,
         false,
         "Dryrun not run: the script could not be checked: Robot Framework 9.0 lacks KeywordStore._get_runner",
         {"The script could not be checked: Robot Framework 9.0 lacks KeywordStore._get_runner"}},
        {"an answer that is not JSON",
         "Tasks passed",
         DryRunOutcome::Unchecked,
         false,
         "Dryrun not run: the script could not be checked: the checker's answer was not understood",
         {"The script could not be checked: the checker's answer was not understood"}},
        {"an answer of another shape",
         R"({"errors": "none", "refused": []})",
         DryRunOutcome::Unchecked,
         false,
         "Dryrun not run: the script could not be checked: the checker's answer was not understood",
         {"The script could not be checked: the checker's answer was not understood"}},
        {"a refusal of another shape",
         R"({"errors": [], "refused": [["3", "x"]], "missing": []})",
         DryRunOutcome::Unchecked,
         false,
         "Dryrun not run: the script could not be checked: the checker's answer was not understood",
         {"The script could not be checked: the checker's answer was not understood"}},
        {"the check stopped inside",
         R"({"failed": "the check stopped on RecursionError"})",
         DryRunOutcome::Unchecked,
         false,
         "Dryrun not run: the script could not be checked: the check stopped on RecursionError",
         {"The script could not be checked: the check stopped on RecursionError"}},
    };
    for (const auto& c : cases) {
        if (c.outcome == DryRunOutcome::Unchecked && c.answer.find("unsupported") != std::string::npos)
            interpreter("python3", "echo '" + c.answer + "'; exit 4");
        else
            answering(c.answer);
        const DryRunResult result = validate_with_dryrun("*** Tasks ***\nT\n    Log    x\n");
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        EXPECT_EQ(result.ok, c.ok) << c.name;
        EXPECT_EQ(result.message, c.message) << c.name;
        EXPECT_EQ(result.errors, c.errors) << c.name;
    }
}

TEST_F(DryRunTest, InterpretersWithoutACheckerAnswer) {
    struct Case {
        const char* name;
        std::string body;
        DryRunOutcome outcome;
        const char* message;
    };
    const Case cases[] = {
        {"no Robot Framework", "echo 'No module named robot' >&2; exit 3", DryRunOutcome::NotFound,
         "Warning: Robot Framework not found in PATH, skipping dryrun validation"},
        {"a checker that dies at its start", "echo 'Traceback: boom' >&2; exit 1", DryRunOutcome::Unchecked, nullptr},
        {"a checker that never gets ready", "exec /bin/sleep 30", DryRunOutcome::TimedOut,
         "Dryrun validation timed out after 10 seconds"},
        {"a checker that never answers", "echo '" + READY + "'; exec /bin/sleep 30", DryRunOutcome::TimedOut,
         "Dryrun validation timed out after 10 seconds"},
    };
    for (const auto& c : cases) {
        interpreter("python3", c.body);
        const int limit = c.outcome == DryRunOutcome::TimedOut ? 300 : 10'000;
        const DryRunResult result = validate_with_dryrun("*** Tasks ***\nT\n    Log    x\n", DryRunOptions{limit});
        EXPECT_EQ(result.outcome, c.outcome) << c.name << ": " << result.message;
        EXPECT_EQ(result.ok, c.outcome == DryRunOutcome::NotFound) << c.name;
        if (c.message) {
            EXPECT_EQ(result.message, c.message) << c.name;
        }
    }
    fs::remove(bin / "python3");
    EXPECT_EQ(validate_with_dryrun("x").message,
              "Warning: Robot Framework not found in PATH, skipping dryrun validation");  // nothing on PATH
}

// A script over 1 MiB is refused before any interpreter starts.
TEST_F(DryRunTest, ALargeScriptIsRefusedBeforePythonStarts) {
    answering(CLEAN);
    const std::string large(1024 * 1024 + 1, ' ');
    for (const DryRunResult& result : {validate_with_dryrun(large), WarmScriptChecker().check(large)}) {
        EXPECT_EQ(result.outcome, DryRunOutcome::Refused);
        EXPECT_EQ(result.message,
                  "Dryrun not run: the script is larger than 1 MiB (1048577 bytes), far larger than any generated "
                  "script, and was not read");
    }
    EXPECT_EQ(starts(), 0);
    EXPECT_EQ(validate_with_dryrun(std::string(1024 * 1024, ' ')).outcome, DryRunOutcome::Passed);
}

// The Windows launcher comes first, by its absolute path, with the checker
// and Python's bytecode in a folder of the user's own under the cache folder
// that is its working directory, an environment without the program's
// secrets, and the script on standard input.
TEST_F(DryRunTest, CommandLineFolderEnvironmentAndRequest) {
    ::setenv("ANTHROPIC_API_KEY", "sk-ant-secret-1", 1);
    ::setenv("ROBOT_OPTIONS", "--listener evil.py", 1);
    ::setenv("PYTHONPATH", "/opt/robot", 1);
    ::setenv("PYTHONDONTWRITEBYTECODE", "1", 1);
    const auto log = bin / "log.txt";
    interpreter("py",
                "{ echo \"$0\"; pwd; /usr/bin/stat -c %a . bytecode libraries; echo \"$@\"; /usr/bin/env | "
                "/usr/bin/sort; echo ===; } >> '" +
                    log.string() + "'\necho '" + READY + "'\n/bin/cat >> '" + log.string() + "'");
    interpreter("python", "exit 9");
    const DryRunResult result = validate_with_dryrun("*** Tasks ***\nOlá\n", DryRunOptions{500});
    for (const char* name : {"ANTHROPIC_API_KEY", "ROBOT_OPTIONS", "PYTHONPATH", "PYTHONDONTWRITEBYTECODE"})
        ::unsetenv(name);
    EXPECT_EQ(result.outcome, DryRunOutcome::TimedOut) << result.message;  // it never answered

    const std::string text = read(log);
    std::istringstream lines(text);
    std::string program, cwd, mode, bytecode_mode, libraries_mode, args;
    for (std::string* line : {&program, &cwd, &mode, &bytecode_mode, &libraries_mode, &args})
        std::getline(lines, *line);
    const fs::path folder = bin / "cache" / "ombrix-recorder" / "check";
    EXPECT_EQ(program, (bin / "py").string());
    EXPECT_EQ(cwd, folder.string());
    EXPECT_EQ(mode + bytecode_mode + libraries_mode, "700700700");
    EXPECT_EQ(args, "-3.11 -E -X pycache_prefix=" + (folder / "bytecode").string() + " " +
                        (folder / "robot_check.py").string());
    EXPECT_EQ(read(folder / "robot_check.py"), ROBOT_CHECK);
    const std::string environment = text.substr(0, text.find("===\n"));
    EXPECT_NE(environment.find("\nOMBRIX_ROBOT_PYTHONPATH=/opt/robot\n"), std::string::npos) << environment;
    EXPECT_NE(environment.find("\nTMPDIR=" + folder.string() + "\n"), std::string::npos) << environment;
    EXPECT_NE(environment.find("\nOMBRIX_LIBRARY_CACHE=" + (folder / "libraries").string() + "\n"), std::string::npos)
        << environment;
    for (const char* absent : {"sk-ant-secret-1", "ROBOT_OPTIONS", "\nPYTHONPATH=", "PYTHONDONTWRITEBYTECODE"})
        EXPECT_EQ(environment.find(absent), std::string::npos) << absent << "\n" << environment;
    EXPECT_NE(environment.find("\nOMBRIX_ALLOWED_LIBRARIES=RPA.Desktop:RPA.Windows:BuiltIn:Collections:"),
              std::string::npos)
        << environment;
    EXPECT_NE(environment.find("\nOMBRIX_CHECKPOINT_LIBRARY=../../python/checkpoint_library.py\n"), std::string::npos);
    EXPECT_NE(environment.find("\nOMBRIX_CHECKPOINT_ARGUMENT=completed_steps=${COMPLETED_STEPS}\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("===\ncheck 19\n*** Tasks ***\nOlá\n")) << text;
}

// The checker's folders are used only when they are the user's own: a
// folder another account planted under the cache folder (its files could
// be swapped before the interpreter runs them), or a link planted there,
// leaves the check undone, starts no interpreter and writes nothing there.
TEST_F(DryRunTest, AFolderPlantedByAnotherAccountIsNotUsed) {
    answering(CLEAN);
    const fs::path cache = bin / "cache";
    fs::create_directories(cache);
    fs::create_directories(bin / "elsewhere");
    fs::create_directory_symlink(bin / "elsewhere", cache / "ombrix-recorder");
    DryRunResult result = validate_with_dryrun("*** Tasks ***\nT\n    Log    x\n");
    EXPECT_EQ(result.outcome, DryRunOutcome::CouldNotRun) << result.message;
    EXPECT_TRUE(fs::is_empty(bin / "elsewhere"));
    fs::remove(cache / "ombrix-recorder");
    if (::geteuid() == 0) {  // only root can give a folder to another account
        fs::create_directories(cache / "ombrix-recorder" / "check");
        for (const auto& folder : {cache / "ombrix-recorder", cache / "ombrix-recorder" / "check"}) {
            ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
            ::chmod(folder.c_str(), 0777);
        }
        result = validate_with_dryrun("*** Tasks ***\nT\n    Log    x\n");
        EXPECT_EQ(result.outcome, DryRunOutcome::CouldNotRun) << result.message;
        EXPECT_TRUE(fs::is_empty(cache / "ombrix-recorder" / "check"));
        EXPECT_EQ(mode_of(cache / "ombrix-recorder"), 0777u);  // left as it is
    }
    EXPECT_EQ(starts(), 0);
}

// One interpreter answers every check; one that runs out of time is
// stopped, and the next check starts another.
TEST_F(DryRunTest, AWarmCheckerAnswersEveryCheckFromOneInterpreter) {
    interpreter("python3", "echo '" + READY +
                               "'\nwhile read -r word size; do script=$(/usr/bin/head -c \"$size\")\n"
                               "  case \"$script\" in *SLOW*) exec /bin/sleep 30 ;; esac\n"
                               "  echo '" +
                               CLEAN + "'; done");
    WarmScriptChecker checker(DryRunOptions{1000});
    checker.start();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(checker.check("*** Tasks ***\nT\n    Log    x\n").outcome, DryRunOutcome::Passed);
    EXPECT_EQ(starts(), 1);
    EXPECT_EQ(checker.check("SLOW").outcome, DryRunOutcome::TimedOut);
    EXPECT_EQ(checker.check("*** Tasks ***\nT\n    Log    x\n").outcome, DryRunOutcome::Passed);
    EXPECT_EQ(starts(), 2);
}

}  // namespace
}  // namespace ombrix
