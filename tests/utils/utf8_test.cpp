#include "utils/utf8.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

TEST(Utf8Test, CountsAndCutsByCodePoint) {
    EXPECT_EQ(utf8_length("Automação"), 9u);
    EXPECT_EQ(utf8_length("😀a"), 2u);
    EXPECT_EQ(utf8_prefix("ação", 2), "aç");
    EXPECT_EQ(utf8_prefix("😀😀", 1), "😀");
    EXPECT_EQ(utf8_ellipsize("abc", 3), "abc");
    EXPECT_EQ(utf8_ellipsize("abcd", 3), "abc...");
}

TEST(Utf8Test, IllFormedBytesCountAsOneCharacterEach) {
    const std::string bad = "a\xC3(\xFF\xE2\x82";  // truncated and stray bytes
    EXPECT_FALSE(utf8_valid(bad));
    EXPECT_EQ(utf8_length(bad), 6u);
    EXPECT_EQ(utf8_prefix(bad, 2), "a\xC3");
    EXPECT_FALSE(utf8_valid("\xED\xA0\x80"));  // surrogate
    EXPECT_FALSE(utf8_valid("\xC0\xAF"));      // overlong
    EXPECT_TRUE(utf8_valid("ção 😀"));
    EXPECT_EQ(utf8_sanitize("a\xFF"), "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace ombrix
