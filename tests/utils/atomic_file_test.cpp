#include "utils/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "../lib/locked_dir.h"
#include "../lib/scoped_umask.h"
#include "utils/text.h"

namespace ombrix {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("ombrix-atomic-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {})); }
    fs::path dir;
};

TEST_F(AtomicFileTest, CreatesReplacesAndKeepsPermissions) {
    const auto target = dir / "gravação.json";
    write_file_atomically(target, "first");
    EXPECT_EQ(read_file(target), "first");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    write_file_atomically(target, std::string("second\0with a zero", 18));
    EXPECT_EQ(read_file(target), std::string("second\0with a zero", 18));
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(entries(), 1u);  // no temporary file left behind
}

// A new file is the user's alone even with a permissive umask; an existing
// one keeps the mode it has.
TEST_F(AtomicFileTest, NewFilesAreTheUsersAlone) {
    ScopedUmask umask(0);
    write_file_atomically(dir / "automacao.robot", "*** Test Cases ***\n");
    EXPECT_EQ(mode_of(dir / "automacao.robot"), 0600u);
    const auto shared = dir / "shared.json";
    std::ofstream(shared) << "old";
    fs::permissions(shared, static_cast<fs::perms>(0644));
    write_file_atomically(shared, "new");
    EXPECT_EQ(mode_of(shared), 0644u);
    EXPECT_EQ(read_file(shared), "new");
}

TEST_F(AtomicFileTest, ALinkStaysALinkAndItsTargetIsReplaced) {
    fs::create_directories(dir / "real");
    write_file_atomically(dir / "real" / ".env", "A=1\n");
    fs::create_symlink("real/.env", dir / ".env");
    write_file_atomically(dir / ".env", "A=2\n");
    EXPECT_TRUE(fs::is_symlink(dir / ".env"));
    EXPECT_EQ(read_file(dir / "real" / ".env"), "A=2\n");
}

// In a folder others can write (/tmp-like, 1777), a link is not followed,
// even one the user made: it may have been planted or swapped. The link
// itself is replaced by the user's 0600 file and its target left as it was.
// As root, the link and its 0666 target also belong to another account, and
// writing over another account's file in a private folder does not keep its
// mode either.
TEST_F(AtomicFileTest, APlantedLinkIsReplacedNotFollowed) {
    ScopedUmask umask(0);
    const fs::path shared = dir / "shared", elsewhere = dir / "elsewhere";
    fs::create_directories(shared);
    fs::create_directories(elsewhere);
    fs::permissions(shared, static_cast<fs::perms>(01777));
    const fs::path theirs = elsewhere / "their.robot";
    std::ofstream(theirs) << "theirs";
    fs::permissions(theirs, static_cast<fs::perms>(0666));
    fs::create_symlink(theirs, shared / "out.robot");
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::lchown((shared / "out.robot").c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    }
    write_file_atomically(shared / "out.robot", "*** Tasks ***\n");
    EXPECT_FALSE(fs::is_symlink(shared / "out.robot"));
    EXPECT_EQ(read_file(shared / "out.robot"), "*** Tasks ***\n");
    EXPECT_EQ(mode_of(shared / "out.robot"), 0600u);
    EXPECT_EQ(read_file(theirs), "theirs");
    EXPECT_EQ(mode_of(theirs), 0666u);
    if (!root) return;
    // Another account's link in a private folder is not followed either.
    fs::create_symlink(theirs, elsewhere / "link.robot");
    ASSERT_EQ(::lchown((elsewhere / "link.robot").c_str(), 65534, 65534), 0);
    write_file_atomically(elsewhere / "link.robot", "mine");
    EXPECT_EQ(read_file(theirs), "theirs");
    // Another account's file written over: the user's mode, not its 0666.
    write_file_atomically(theirs, "mine");
    EXPECT_EQ(mode_of(theirs), 0600u);
}

// A directory that takes no new file: the write fails with a message that
// names the file, and the old content is still there, whole.
TEST_F(AtomicFileTest, RefusedWriteKeepsTheOldFile) {
    const auto target = dir / "script.robot";
    write_file_atomically(target, "old content\n");
    {
        LockedDir locked(dir);
        if (!locked.refuses_new_files()) GTEST_SKIP() << "cannot make a directory refuse new files here";
        try {
            write_file_atomically(target, "new content\n");
            ADD_FAILURE() << "the write should fail";
        } catch (const FileWriteError& e) {
            EXPECT_NE(std::string(e.what()).find("script.robot"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(read_file(target), "old content\n");
    EXPECT_EQ(entries(), 1u);
    EXPECT_THROW(write_file_atomically(dir / "missing" / "x.json", "x"), FileWriteError);
}

}  // namespace
}  // namespace ombrix
