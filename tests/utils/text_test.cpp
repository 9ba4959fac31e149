#include "utils/text.h"

#include <gtest/gtest.h>

#include <fstream>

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

}  // namespace
}  // namespace ombrix
