#include "utils/private_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>

#include "../lib/diagnostics_capture.h"
#include "../lib/scoped_umask.h"
#include "utils/errors.h"
#include "utils/text.h"

namespace ombrix {
namespace {

namespace fs = std::filesystem;

// Each test works in folders of its own names: a folder is reported once per
// process, whatever test made it.
class PrivateDirectoriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("ombrix-private-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::permissions(dir, fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(dir); }
    // An existing folder with exactly `mode`, whatever the umask.
    fs::path existing(const std::string& name, mode_t mode) const {
        const auto folder = dir / name;
        fs::create_directories(folder);
        fs::permissions(folder, static_cast<fs::perms>(mode));
        return folder;
    }
    fs::path dir;
};

TEST_F(PrivateDirectoriesTest, EveryMissingLevelIsMadeForTheUserAloneWhateverTheUmask) {
    for (const mode_t mask : {mode_t{0022}, mode_t{0002}, mode_t{0000}}) {
        SCOPED_TRACE(mask);
        ScopedUmask umask(mask);
        const auto top = dir / ("mask" + std::to_string(mask));
        std::error_code error;
        // A trailing separator names the same folder.
        EXPECT_TRUE(create_private_directories(top / "session_1" / "a" / "", error));
        EXPECT_FALSE(error) << error.message();
        for (const auto& level : {top, top / "session_1", top / "session_1" / "a"}) EXPECT_EQ(mode_of(level), 0700u);
        // Once there, nothing is made and nothing fails.
        EXPECT_FALSE(create_private_directories(top / "session_1" / "a", error));
        EXPECT_FALSE(error);
    }
}

TEST_F(PrivateDirectoriesTest, ExistingFoldersAreLeftAsTheyAre) {
    DiagnosticsCapture diagnostics;
    const auto shared = existing("shared", 0755);
    const auto recordings = existing("shared/recordings", 0750);
    std::error_code error;
    EXPECT_FALSE(create_private_directories(recordings, error));
    EXPECT_TRUE(create_private_directories(recordings / "session_2", error));
    EXPECT_FALSE(error);
    EXPECT_EQ(mode_of(shared), 0755u);
    EXPECT_EQ(mode_of(recordings), 0750u);
    EXPECT_EQ(mode_of(recordings / "session_2"), 0700u);
    EXPECT_EQ(diagnostics.text(), "");  // nobody else can write them
}

// A folder that others can write is reported once per process, however it
// is reached, and never changed. Above the folder asked for, a sticky one
// (as /tmp) is not reported: others cannot rename or remove what is ours.
TEST_F(PrivateDirectoriesTest, AFolderOthersCanWriteIsReportedOnce) {
    struct Case {
        const char* name;
        mode_t mode;
        bool reported_as_target, reported_above;
    };
    const Case cases[] = {
        {"group", 0770, true, true},    {"others", 0757, true, true},     {"everyone", 0777, true, true},
        {"sticky", 01777, true, false}, {"readable", 0755, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DiagnosticsCapture diagnostics;
        const auto above = existing(std::string(c.name) + "_above", c.mode);
        std::error_code error;
        create_private_directories(above / "recordings" / "session_3", error);
        create_private_directories(above / "." / "recordings" / "session_4", error);
        EXPECT_FALSE(error);
        const std::string above_text = diagnostics.take();
        EXPECT_EQ(std::count(above_text.begin(), above_text.end(), '\n'), c.reported_above ? 1 : 0) << above_text;

        const auto target = existing(c.name, c.mode);
        for (const auto& spelling : {target, target / "", dir / "." / c.name})
            create_private_directories(spelling, error);
        EXPECT_FALSE(error);
        const std::string text = diagnostics.take();
        if (c.reported_as_target) {
            EXPECT_EQ(text, "Aviso: a pasta " + target.string() +
                                " pode ser alterada por outros usuários; ajuste as permissões (chmod 700)\n");
        } else {
            EXPECT_EQ(text, "");
        }
        EXPECT_EQ(mode_of(above), c.mode);
        EXPECT_EQ(mode_of(target), c.mode);
    }
}

// New session folders and files are never ones planted ahead: a taken
// name (a folder, a link to one) is passed over for the next, and a file
// name that exists (a file, a link) is refused, its target left alone.
TEST_F(PrivateDirectoriesTest, NewFoldersAndFilesAreNeverOnesPlantedAhead) {
    const fs::path shared = existing("shared", 01777);
    fs::create_directories(shared / "session_7");
    fs::create_directory_symlink(dir, shared / "session_7_2");
    std::vector<fs::path> taken;
    const fs::path made = create_new_private_directory(shared, "session_7", &taken);
    EXPECT_EQ(made, shared / "session_7_3");
    EXPECT_EQ(taken, (std::vector<fs::path>{shared / "session_7", shared / "session_7_2"}));
    EXPECT_EQ(mode_of(made), 0700u);
    EXPECT_TRUE(is_own_private_directory(made));
    EXPECT_FALSE(is_own_private_directory(shared / "session_7_2"));  // a link
    EXPECT_FALSE(is_own_private_directory(shared));                  // others can write it

    std::ofstream(dir / "victim") << "whole";
    fs::create_symlink(dir / "victim", made / "link.jsonl");
    fs::create_hard_link(dir / "victim", made / "hard.jsonl");
    for (const char* name : {"link.jsonl", "hard.jsonl"}) {
        EXPECT_EQ(open_private_file(made / name), nullptr) << name;
        EXPECT_EQ(errno, EEXIST) << name;
    }
    EXPECT_EQ(read_file(dir / "victim"), "whole");
    EXPECT_FALSE(is_own_regular_file(made / "link.jsonl"));
    std::FILE* file = open_private_file(made / "journal.jsonl");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_EQ(mode_of(made / "journal.jsonl"), 0600u);
    EXPECT_TRUE(is_own_regular_file(made / "journal.jsonl"));
}

TEST_F(PrivateDirectoriesTest, AFileInTheWayIsAnError) {
    std::ofstream(dir / "file") << "x";
    for (const auto& path : {dir / "file", dir / "file" / "below"}) {
        SCOPED_TRACE(path);
        std::error_code error;
        EXPECT_FALSE(create_private_directories(path, error));
        EXPECT_TRUE(error);
        // Said in Portuguese.
        try {
            create_private_directories(path);
            ADD_FAILURE() << "made";
        } catch (const UserError& e) {
            const std::string text = e.what();
            EXPECT_EQ(text.rfind("não foi possível criar a pasta " + path.string() + ": ", 0), 0u) << text;
            EXPECT_TRUE(text.find("pasta") != std::string::npos && text.find("exists") == std::string::npos &&
                        text.find("directory") == std::string::npos)
                << text;
        }
    }
    std::error_code error;
    EXPECT_FALSE(create_private_directories(fs::path(), error));
    EXPECT_TRUE(error);
}

}  // namespace
}  // namespace ombrix
