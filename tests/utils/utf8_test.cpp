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

// Text from other applications printed to a terminal: C0, DEL and C1
// controls become escapes, everything else stays.
TEST(TerminalTextTest, ControlCharactersAreEscaped) {
    const std::pair<std::string, std::string> cases[] = {
        {"Cadastro — Clientes", "Cadastro — Clientes"},
        {"linha\nfalsa", "linha\\nfalsa"},
        {"a\tb\rc", "a\\tb\\rc"},
        {"\x1b[31mvermelho\x1b[0m", "\\x1b[31mvermelho\\x1b[0m"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7f"},
        {"csi\xc2\x9b"
         "2J",
         "csi\\u009b2J"},                      // U+009B, the 8-bit CSI
        {"nbsp\xc2\xa0ok", "nbsp\xc2\xa0ok"},  // U+00A0 is no control
        {"bad\xff", "bad\xef\xbf\xbd"},
    };
    for (const auto& [raw, shown] : cases) EXPECT_EQ(escape_control_characters(raw), shown) << raw;
    EXPECT_TRUE(has_control_characters("a\xc2\x85"));
    EXPECT_FALSE(has_control_characters("ção ✓"));
}

}  // namespace
}  // namespace ombrix
