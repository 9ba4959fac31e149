#include "utils/dotenv.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

TEST(DotenvParseTest, CommonForms) {
    const auto values = parse_dotenv(
        "\xEF\xBB\xBF# comment\n"
        "PLAIN=value\r\n"
        "  SPACED  =  padded value  \n"
        "EMPTY=\n"
        "export EXPORTED=yes\n"
        "DOUBLE=\"line\\nbreak \\\"q\\\"\" # note\n"
        "SINGLE='raw \\n #kept'\n"
        "COMMENTED=abc # trailing\n"
        "HASH=abc#not-a-comment\n"
        "EQUALS=a=b=c\n"
        "no assignment here\n"
        "=nokey\n"
        "TWICE=first\n"
        "TWICE=second");
    const std::map<std::string, std::string> expected = {
        {"PLAIN", "value"},   {"SPACED", "padded value"},      {"EMPTY", ""},
        {"EXPORTED", "yes"},  {"DOUBLE", "line\nbreak \"q\""}, {"SINGLE", "raw \\n #kept"},
        {"COMMENTED", "abc"}, {"HASH", "abc#not-a-comment"},   {"EQUALS", "a=b=c"},
        {"TWICE", "second"},
    };
    EXPECT_EQ(values, expected);
}

EnvRewrite file_settings(std::string model, std::string dir, std::string url, std::string email) {
    EnvRewrite r;
    r.file_settings = {{"CLAUDE_MODEL", std::move(model)},
                       {"RECORDINGS_DIR", std::move(dir)},
                       {"PLATFORM_API_URL", std::move(url)},
                       {"PLATFORM_AUTH_EMAIL", std::move(email)}};
    r.dropped_keys = {"ANTHROPIC_API_KEY", "PLATFORM_JWT_TOKEN"};
    return r;
}

TEST(DotenvRewriteTest, ReplacesInPlaceKeepsForeignLinesDropsSecrets) {
    const std::string existing =
        "# Ombrix\n"
        "\n"
        "FOO=bar\n"
        " CLAUDE_MODEL = old\n"
        "ANTHROPIC_API_KEY=sk-secret\n"
        "PLATFORM_API_URL=https://old\n"
        "not an assignment\n"
        "CLAUDE_MODEL=dup\n"
        "LAST=no-break";
    EXPECT_EQ(rewrite_dotenv(existing, file_settings("m2", "", "", "a@b.c")),
              "# Ombrix\n"
              "\n"
              "FOO=bar\n"
              "CLAUDE_MODEL=m2\n"
              "PLATFORM_API_URL=\n"
              "not an assignment\n"
              "CLAUDE_MODEL=m2\n"
              "LAST=no-break\n"
              "PLATFORM_AUTH_EMAIL=a@b.c\n");
}

TEST(DotenvRewriteTest, EmptyFileGetsNonEmptySettingsInOrder) {
    auto rewrite = file_settings("claude-opus-4-6", "/r", "", "e@x");
    EXPECT_EQ(rewrite_dotenv("", rewrite),
              "CLAUDE_MODEL=claude-opus-4-6\nRECORDINGS_DIR=/r\nPLATFORM_AUTH_EMAIL=e@x\n");
    rewrite.line_break = "\r\n";
    EXPECT_EQ(rewrite_dotenv("A=1\r\n", rewrite),
              "A=1\r\nCLAUDE_MODEL=claude-opus-4-6\r\nRECORDINGS_DIR=/r\r\nPLATFORM_AUTH_EMAIL=e@x\r\n");
}

}  // namespace
}  // namespace ombrix
