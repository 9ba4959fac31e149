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

// A stand-in interpreter first and alone on PATH plays each outcome.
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
    void interpreter(const std::string& name, const std::string& body) {
        const auto path = bin / name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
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
        {"robot not installed", "echo '/usr/bin/python3: No module named robot' >&2; exit 1", true,
         "Warning: Robot Framework not found in PATH, skipping dryrun validation"},
    };
    for (const auto& c : cases) {
        interpreter("python3", c.body);
        const DryRunResult result = validate_with_dryrun("*** Tasks ***\nT\n    Log    x\n");
        EXPECT_EQ(result.ok, c.ok) << c.name;
        EXPECT_EQ(result.message, c.message) << c.name;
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

// The Windows launcher comes first, with the script two folders deep in a
// fresh rf_dryrun_ directory that is its working directory, the checkpoint
// stand-in where the script's import points, and all of it removed
// afterwards.
TEST_F(DryRunTest, CommandLineDirectoryAndCleanUp) {
    const auto log = bin / "log.txt";
    interpreter("py", "pwd > '" + log.string() + "'; echo \"$@\" >> '" + log.string() +
                          "'; /bin/cat \"${7%/*}/../../python/checkpoint_library.py\" \"$7\" >> '" + log.string() +
                          "'");
    interpreter("python", "exit 9");
    const DryRunResult result = validate_with_dryrun("*** Tasks ***\nOlá\n");
    EXPECT_TRUE(result.ok) << result.message;
    std::istringstream lines(read(log));
    std::string cwd, args, files;
    std::getline(lines, cwd);
    std::getline(lines, args);
    std::getline(lines, files, '\0');
    EXPECT_EQ(fs::path(cwd).filename().string().substr(0, 10), "rf_dryrun_");
    EXPECT_EQ(args, "-3.11 -m robot --dryrun --outputdir " + cwd + " " + cwd + "/automations/script/test_script.robot");
    EXPECT_NE(files.find("class checkpoint_library:"), std::string::npos) << files;
    EXPECT_NE(files.find("def should_skip(self, step_id):"), std::string::npos) << files;
    EXPECT_TRUE(files.ends_with("*** Tasks ***\nOlá\n")) << files;
    EXPECT_FALSE(fs::exists(cwd));
}

}  // namespace
}  // namespace ombrix
