#include "utils/text.h"

#include <gtest/gtest.h>

#include <fstream>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#endif

#include "../lib/process_id.h"

namespace ombrix {
namespace {

TEST(TextTest, SplitLinesKeepsEveryPiece) {
    using L = std::vector<std::string_view>;
    EXPECT_EQ(split_lines(""), L{""});
    EXPECT_EQ(split_lines("a"), L{"a"});
    EXPECT_EQ(split_lines("a\n"), (L{"a", ""}));
    EXPECT_EQ(split_lines("a\r\n\nb"), (L{"a\r", "", "b"}));
}

TEST(TextTest, TrailingSlashesAndFiles) {
    EXPECT_EQ(without_trailing_slashes("https://x.com///"), "https://x.com");
    EXPECT_EQ(without_trailing_slashes("/"), "");
    const auto dir = std::filesystem::temp_directory_path() / ("ombrix-text-" + std::to_string(test_process_id()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "f", std::ios::binary) << std::string("a\0b", 3);
    EXPECT_EQ(read_file(dir / "f"), std::string("a\0b", 3));
    EXPECT_EQ(read_file(dir / "missing"), std::nullopt);
    EXPECT_EQ(read_file(dir), std::nullopt);
    std::filesystem::remove_all(dir);
}

#ifndef _WIN32
// Real special files are refused at once, whatever they are called: a FIFO
// with no writer (which a blocking open would wait on for ever), a device,
// a socket, a link, a folder.
TEST(TextTest, OnlyARegularFileIsRead) {
    const auto dir = std::filesystem::temp_directory_path() / ("ombrix-special-" + std::to_string(test_process_id()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "real.png", std::ios::binary) << "png";
    ASSERT_EQ(::mkfifo((dir / "fifo.png").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir / "real.png", dir / "link.png");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = (dir / "socket.png").string();
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::pair<std::filesystem::path, const char*> cases[] = {
        {dir / "fifo.png", "não é um arquivo comum"},
        {"/dev/zero", "não é um arquivo comum"},
        {"/dev/null", "não é um arquivo comum"},
        {dir / "socket.png", "não é um arquivo comum"},
        {dir, "não é um arquivo comum"},
        {dir / "link.png", "é um link (abra o próprio arquivo)"},
        {dir / "missing.png", "o arquivo não existe"},
    };
    for (const auto& [path, why] : cases) {
        std::string problem;
        EXPECT_EQ(read_file(path, &problem), std::nullopt) << path;
        EXPECT_EQ(problem, why) << path;
    }
    std::string problem;
    EXPECT_EQ(read_file(dir / "real.png", &problem, 2), std::nullopt);
    EXPECT_EQ(problem, "o arquivo passa de 0 MiB");
    EXPECT_EQ(read_file(dir / "real.png"), "png");
    ::close(listener);
    std::filesystem::remove_all(dir);
}
#endif

}  // namespace
}  // namespace ombrix
