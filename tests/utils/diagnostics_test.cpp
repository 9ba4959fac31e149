#include "utils/diagnostics.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "../lib/diagnostics_capture.h"

namespace ombrix {
namespace {

// What the command line's sink writes: one line each, a window title's
// escape sequences and line breaks escaped.
TEST(DiagnosticsTest, StandardErrorGetsEscapedWholeLines) {
    const auto path = std::filesystem::temp_directory_path() / ("ombrix-stderr-" + std::to_string(::getpid()));
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ASSERT_NE(std::freopen(path.c_str(), "w", stderr), nullptr);
    write_stderr_line("[CLICK] Click Button \"OK\" em Nota\x1b]0;pwned\x07\x1b[2J\nFAKE LINE");
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    std::filesystem::remove(path);
    EXPECT_EQ(text.str(), "[CLICK] Click Button \"OK\" em Nota\\x1b]0;pwned\\x07\\x1b[2J\\nFAKE LINE\n");
}

TEST(DiagnosticsTest, TheSinkGetsEveryLineWhole) {
    DiagnosticsCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i) diagnostic_line("[INSPECT] thread " + std::to_string(t) + " line");
        });
    for (auto& thread : threads) thread.join();
    std::istringstream lines(capture.text());
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) EXPECT_EQ(line.rfind("[INSPECT] thread ", 0), 0u);
    EXPECT_EQ(count, 400);
}

}  // namespace
}  // namespace ombrix
