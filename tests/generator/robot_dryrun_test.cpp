#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "generator/robot_formatter.h"

namespace ombrix {
namespace {

namespace fs = std::filesystem;

// A stand-in interpreter first and alone on PATH plays each outcome. Unless
// told otherwise it answers the reading of the script with no statements,
// so that the dry run itself is what it plays.
class DryRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        bin = fs::temp_directory_path() / ("ombrix-dryrun-" + std::to_string(::getpid()));
        fs::create_directories(bin);
        saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", bin.c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", saved_path.c_str(), 1);
        fs::remove_all(bin);
    }
    void interpreter(const std::string& name, const std::string& body, bool reads = true) {
        const auto path = bin / name;
        std::ofstream(path) << "#!/bin/sh\n"
                            << (reads ? "for a in \"$@\"; do [ \"$a\" = tokens ] && { echo "
                                        "'{\"end\": true}'; exit 0; }; done\n"
                                      : "")
                            << body << "\n";
        ::chmod(path.c_str(), 0755);
    }
    std::string read(const fs::path& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path bin;
    std::string saved_path;
};

TEST_F(DryRunTest, Outcomes) {
    struct Case {
        const char* name;
        const char* body;
        bool ok;
        const char* message;
    };
    const Case cases[] = {
        {"passes", "echo 'Tasks passed'; exit 0", true, "Dryrun validation passed"},
        {"errors on stderr with exit 0",
         "echo 'all good'; echo \"[ ERROR ] Error in file 'x.robot' on line 3: Non-existing setting 'Foo'.\" >&2; "
         "exit 0",
         false, "Dryrun errors:\n[ ERROR ] Error in file 'x.robot' on line 3: Non-existing setting 'Foo'."},
        {"failing tasks", "echo 'Abrir    | FAIL |'; echo '  [ FAIL ] No keyword with name X  '; exit 1", false,
         "Dryrun errors:\n[ FAIL ] No keyword with name X"},
        {"failure without known lines", "echo '  something odd  '; exit 3", false,
         "Dryrun failed (exit code 3):\nsomething odd"},
    };
    for (const auto& c : cases) {
        interpreter("python3", c.body);
        const DryRunResult result = validate_with_dryrun("*** Tasks ***\nT\n    Log    x\n");
        EXPECT_EQ(result.ok, c.ok) << c.name;
        EXPECT_EQ(result.message, c.message) << c.name;
    }
}

// The reading decides: a script it shows importing anything else, a reading
// that fails or cannot be understood, or one that takes too long keeps the
// dry run from starting (it would leave its mark).
TEST_F(DryRunTest, TheReadingDecidesAndFailsClosed) {
    const auto mark = bin / "dry-run-started";
    const std::string dry_run = "/usr/bin/touch '" + mark.string() + "'; exit 0";
    struct Case {
        const char* name;
        std::string reading;  // the stand-in's answer to "tokens"
        DryRunOutcome outcome;
        const char* message;
    };
    const Case cases[] = {
        {"an import",
         R"(echo '{"statement": [["LIBRARY", "Library", 3, 0], ["NAME", "subprocess.Popen", 3, 11]]}'; )"
         R"(echo '{"end": true}')",
         DryRunOutcome::Refused, "Dryrun not run: the script imports Library    subprocess.Popen (line 3)"},
        {"a failing reading", "echo 'Traceback: boom' >&2; exit 1", DryRunOutcome::Refused,
         "Dryrun not run: the script could not be checked: Robot Framework's reading of it failed (Traceback: "
         "boom)"},
        {"a reading that is not JSON", "echo 'Tasks passed'", DryRunOutcome::Refused,
         "Dryrun not run: the script could not be checked: Robot Framework's reading was not understood (not a "
         "JSON object)"},
        {"a reading of another shape", R"(echo '{"statement": 3}')", DryRunOutcome::Refused,
         "Dryrun not run: the script could not be checked: Robot Framework's reading was not understood (a "
         "statement that is not a list)"},
        {"a reading that stops before its end", R"(echo '{"statement": [["KEYWORD", "Log", 3, 4]]}')",
         DryRunOutcome::Refused,
         "Dryrun not run: the script could not be checked: Robot Framework's reading of it ended early"},
        // Endless refusals: the reading is stopped once the verdict is
        // clear, long before its time limit.
        {"a reading that never ends",
         R"(exec /usr/bin/yes '{"statement": [["RESOURCE", "Resource", 2, 0], ["NAME", "x.resource", 2, 12]]}')",
         DryRunOutcome::Refused, nullptr},
        {"a guard that cannot be installed",
         "echo '[GUARD] cannot guard the imports of Robot Framework 9.0: "
         "robot.running.namespace.Namespace._import_library not found' >&2; exit 4",
         DryRunOutcome::Refused,
         "Dryrun stopped: the script was not run, because the guard could not be installed:\n[GUARD] cannot guard "
         "the imports of Robot Framework 9.0: robot.running.namespace.Namespace._import_library not found"},
        {"a reading that runs out of time", "exec /bin/sleep 30", DryRunOutcome::TimedOut,
         "Dryrun validation timed out after 10 seconds"},
        {"no Robot Framework", "echo '/usr/bin/python3: No module named robot' >&2; exit 1", DryRunOutcome::NotFound,
         "Warning: Robot Framework not found in PATH, skipping dryrun validation"},
    };
    for (const auto& c : cases) {
        interpreter("python3", "case \" $* \" in *\" tokens \"*) " + c.reading + "\n    exit ;;\nesac\n" + dry_run,
                    false);
        // The stand-in that never answers is the time-out under test; every
        // other outcome must come long before the usual limit.
        const int limit = c.outcome == DryRunOutcome::TimedOut ? 300 : 10'000;
        const DryRunResult result = validate_with_dryrun("*** Tasks ***\nT\n    Log    x\n", DryRunOptions{limit});
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        EXPECT_EQ(result.ok, c.outcome == DryRunOutcome::NotFound) << c.name;
        if (c.message)
            EXPECT_EQ(result.message, c.message) << c.name;
        else
            EXPECT_EQ(result.errors.size(), 50u) << c.name << ": " << result.message;
        EXPECT_FALSE(fs::exists(mark)) << c.name;
    }
}

TEST_F(DryRunTest, NothingOnPathMeansNotFound) {
    const DryRunResult result = validate_with_dryrun("x");
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, "Warning: Robot Framework not found in PATH, skipping dryrun validation");
}

TEST_F(DryRunTest, TimeOutKillsTheRun) {
    interpreter("python", "exec /bin/sleep 30");
    const DryRunResult result = validate_with_dryrun("x", DryRunOptions{300});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "Dryrun validation timed out after 10 seconds");
}

// The Windows launcher comes first, by its absolute path, through the guard:
// once to read the script, once for the dry run, with the script two
// folders deep in a fresh rf_dryrun_ folder of the user's own under the
// cache folder that is its working directory, the checkpoint stand-in
// where the script's import points, an environment without the program's
// secrets, and all of it removed afterwards.
TEST_F(DryRunTest, CommandLinesFolderEnvironmentAndCleanUp) {
    const auto cache = bin / "cache";
    const char* old_cache = std::getenv("XDG_CACHE_HOME");
    const std::string saved_cache = old_cache ? old_cache : "";
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    const char* old_config = std::getenv("XDG_CONFIG_HOME");
    const std::string saved_config = old_config ? old_config : "";
    ::setenv("XDG_CONFIG_HOME", (bin / "config").c_str(), 1);
    ::setenv("ANTHROPIC_API_KEY", "sk-ant-secret-1", 1);
    ::setenv("ROBOT_OPTIONS", "--listener evil.py", 1);
    ::setenv("PYTHONPATH", "/opt/robot", 1);
    const auto log = bin / "log.txt";
    interpreter(
        "py",
        "{ echo \"$0\"; pwd; /usr/bin/stat -c %a .; echo \"$@\"; /usr/bin/env | /usr/bin/sort; echo ===; } >> '" +
            log.string() +
            "'\n"
            "[ \"$5\" = tokens ] && { echo '{\"end\": true}'; exit 0; }\n"
            "/bin/cat \"${8%/*}/../../python/checkpoint_library.py\" \"$8\" >> '" +
            log.string() + "'",
        false);
    interpreter("python", "exit 9");
    const DryRunResult result = validate_with_dryrun("*** Tasks ***\nOlá\n");
    if (old_cache)
        ::setenv("XDG_CACHE_HOME", saved_cache.c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
    if (old_config)
        ::setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("ANTHROPIC_API_KEY");
    ::unsetenv("ROBOT_OPTIONS");
    ::unsetenv("PYTHONPATH");
    EXPECT_TRUE(result.ok) << result.message;

    const std::string text = read(log);
    const std::string reading = text.substr(0, text.find("===\n"));
    const std::string dry_run = text.substr(text.find("===\n") + 4);
    std::istringstream lines(reading);
    std::string program, cwd, mode, args;
    std::getline(lines, program);
    std::getline(lines, cwd);
    std::getline(lines, mode);
    std::getline(lines, args);
    EXPECT_EQ(program, (bin / "py").string());
    EXPECT_EQ(fs::path(cwd).parent_path(), cache / "ombrix-recorder");
    EXPECT_EQ(fs::path(cwd).filename().string().substr(0, 10), "rf_dryrun_");
    EXPECT_EQ(mode, "700");
    const std::string script = cwd + "/automations/script/test_script.robot";
    EXPECT_EQ(args, "-3.11 -E -B " + cwd + "/robot_guard.py tokens " + script);
    EXPECT_NE(dry_run.find("-3.11 -E -B " + cwd + "/robot_guard.py dryrun --outputdir " + cwd + " " + script + "\n"),
              std::string::npos)
        << dry_run;
    for (const std::string& environment : {reading, dry_run}) {
        EXPECT_NE(environment.find("\nOMBRIX_ROBOT_PYTHONPATH=/opt/robot\n"), std::string::npos) << environment;
        EXPECT_NE(environment.find("\nTMPDIR=" + cwd + "\n"), std::string::npos) << environment;
        EXPECT_EQ(environment.find("sk-ant-secret-1"), std::string::npos) << environment;
        EXPECT_EQ(environment.find("ROBOT_OPTIONS"), std::string::npos) << environment;
        EXPECT_EQ(environment.find("\nPYTHONPATH="), std::string::npos) << environment;
        EXPECT_NE(environment.find("\nOMBRIX_ALLOWED_LIBRARIES=RPA.Desktop:RPA.Windows:BuiltIn:Collections:"),
                  std::string::npos)
            << environment;
        EXPECT_NE(environment.find("\nOMBRIX_CHECKPOINT_ARGUMENT=completed_steps=${COMPLETED_STEPS}\n"),
                  std::string::npos)
            << environment;
        EXPECT_NE(environment.find("\nOMBRIX_SECRET_PATHS=" + (bin / "config" / "ombrix-recorder").string() + ":"),
                  std::string::npos)
            << environment;
    }
    EXPECT_NE(dry_run.find("class checkpoint_library:"), std::string::npos) << dry_run;
    EXPECT_NE(dry_run.find("def should_skip(self, step_id):"), std::string::npos) << dry_run;
    EXPECT_TRUE(dry_run.ends_with("*** Tasks ***\nOlá\n")) << dry_run;
    EXPECT_FALSE(fs::exists(cwd));
}

}  // namespace
}  // namespace ombrix
