#pragma once

// Real Robot Framework for dry runs: ../shared's Robot Framework 7.4.2 with
// the RPA library stand-ins on PYTHONPATH (children inherit it), else a
// system-wide installation that has both. Without either the test is
// skipped and says why.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace ombrix {

class RealRobotTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("PYTHONPATH");
        saved = old ? std::optional<std::string>(old) : std::nullopt;
        const std::filesystem::path shared = OMBRIX_SHARED;
        if (std::filesystem::exists(shared / "robotframework" / "robot" / "__init__.py")) {
            robot_path = (shared / "robotframework").string();
            stubs_path = (shared / "rf-stubs").string();
            with_stubs(true);
            return;
        }
        if (std::system("python3 -c 'import robot, RPA.Desktop, RPA.Windows' >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "Robot Framework not found: neither " << shared
                         << "/robotframework nor a system-wide python3 -m robot with RPA.Desktop and RPA.Windows";
    }
    void TearDown() override {
        if (saved)
            ::setenv("PYTHONPATH", saved->c_str(), 1);
        else
            ::unsetenv("PYTHONPATH");
    }
    // With ../shared's copy, the RPA stand-ins can be taken off the path to
    // play a machine without rpaframework; returns whether it could.
    bool with_stubs(bool on) {
        if (robot_path.empty()) return false;
        ::setenv("PYTHONPATH", (on ? robot_path + ":" + stubs_path : robot_path).c_str(), 1);
        return true;
    }

    std::optional<std::string> saved;
    std::string robot_path, stubs_path;
};

}  // namespace ombrix
