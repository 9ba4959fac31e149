#include "ui/robot_highlighter.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <string>

#include "ui/theme.h"

namespace ombrix::ui {
namespace {

// What shows on each character of `line`: the class of highest precedence
// among the ranges covering it. S section, K keyword, V variable,
// C comment, "." uncoloured.
std::string shown(const QString& line, const std::vector<RobotRange>& ranges) {
    std::string mask(static_cast<std::size_t>(line.size()), '.');
    std::vector<int> rank(mask.size(), -1);
    for (const RobotRange& range : ranges) {
        EXPECT_GE(range.start, 0);
        EXPECT_LE(range.start + range.length, line.size());
        const int kind = static_cast<int>(range.kind);
        for (int i = range.start; i < range.start + range.length; ++i) {
            const auto at = static_cast<std::size_t>(i);
            if (kind > rank[at]) {
                rank[at] = kind;
                mask[at] = "SKVC"[kind];
            }
        }
    }
    return mask;
}

struct LineCase {
    const char* line;
    const char* shows;
};

class ClassifyLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ClassifyLineTest, ShowsTheClassOfHighestPrecedence) {
    const QString line = QString::fromUtf8(GetParam().line);
    EXPECT_EQ(shown(line, classify_robot_line(line)), GetParam().shows);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ClassifyLineTest,
    ::testing::Values(
        // Section headers: only the beginning of the trimmed line counts.
        LineCase{"*** Settings ***", "SSSSSSSSSSSSSSSS"},
        LineCase{"  *** Test Cases ***  extra", "SSSSSSSSSSSSSSSSSSSSSSSSSSS"},
        LineCase{"***Settings***", ".............."},
        // Comment lines, whole, over anything inside them.
        LineCase{"    # passo 1", "CCCCCCCCCCCCC"}, LineCase{"# ${x}    Log", "CCCCCCCCCCCCC"},
        // Trailing comments start at the first of two or more blanks.
        LineCase{"    Click    image:ok.png    # passo 1", ".........................CCCCCCCCCCCCC"},
        LineCase{"    Log    texto    # ${x}", "....KKK.........CCCCCCCCCC"},
        LineCase{"    Log\t\t# nota", "....KKKCCCCCCCC"}, LineCase{"    Log x #y", "....KKK....."},
        LineCase{"x  #a  #b", ".CCCCCCCC"},
        // Variables of the four kinds, left to right, never overlapping.
        LineCase{"    Log    ${nome} @{lista}", "....KKK....VVVVVVV.VVVVVVVV"},
        LineCase{"&{row} %{HOME} $x{ ${a}${b} ${open", "VVVVVV.VVVVVVV.....VVVVVVVV......."},
        // The keyword candidate: indented by two or more blanks, exact case
        // for the keyword list, any case for the control words.
        LineCase{"    if    ${x}", "....KK....VVVV"}, LineCase{"    log    x", "............"},
        LineCase{"Log    x", "........"}, LineCase{" Log    x", "........."},
        LineCase{"    [Documentation]    texto", "............................"},
        LineCase{"    [Arguments]    ${a}", "...................VVVV"},
        LineCase{"    FOR    ${i}    IN RANGE    3", "....KKK....VVVV................."},
        // A whole cell, single blanks included, matches the list too.
        LineCase{"    Run Keyword If    ${ok}    Log    sim", "....KKKKKKKKKKKKKK....VVVVV.............."},
        LineCase{"\t\tRun Keyword And Return Status\t\t${r}", "..KKKKKKKKKKKKKKKKKKKKKKKKKKKKK..VVVV"},
        LineCase{"    ELSE IF    ${y}", "....KKKKKKK....VVVV"}, LineCase{"    else if    ${y}", "....KKKK.......VVVV"},
        LineCase{"    Run Keyword If ${x}", "...................VVVV"}, LineCase{"    Test Setup ", "....KKKKKKKKKK."},
        // Nothing to colour.
        LineCase{"", ""}, LineCase{"    ", "...."}));

// The colour of `line`:`column` as the highlighter left it; invalid when
// the character has no format of its own.
QTextCharFormat format_at(const QTextDocument& document, int line, int column) {
    const QTextBlock block = document.findBlockByNumber(line);
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
        if (column >= range.start && column < range.start + range.length) return range.format;
    return {};
}

QColor colour_at(const QTextDocument& document, int line, int column) {
    const QTextCharFormat format = format_at(document, line, column);
    return format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color() : QColor();
}

TEST(RobotHighlighterTest, ColoursEveryLineWithTheHigherClassOnTop) {
    QTextDocument document;
    document.documentLayout();  // a document signals its changes once it has a layout
    new RobotHighlighter(&document);
    document.setPlainText(
        "*** Test Cases ***\n"
        "Caso\n"
        "    Log    ${nome}    # ${x}\n"
        "    log    x");

    EXPECT_EQ(colour_at(document, 0, 0), QColor(COLOR_SECTION));
    EXPECT_EQ(colour_at(document, 0, 17), QColor(COLOR_SECTION));
    const QFont section = format_at(document, 0, 4).font();
    EXPECT_TRUE(section.bold());
    EXPECT_EQ(section.pointSize(), 12);
    EXPECT_EQ(section.family(), font_family(FontRole::Mono));

    EXPECT_TRUE(document.findBlockByNumber(1).layout()->formats().isEmpty());
    EXPECT_EQ(colour_at(document, 2, 3), QColor());
    EXPECT_EQ(colour_at(document, 2, 4), QColor(COLOR_KEYWORD));
    EXPECT_EQ(colour_at(document, 2, 11), QColor(COLOR_VARIABLE));
    EXPECT_EQ(colour_at(document, 2, 18), QColor(COLOR_COMMENT));
    EXPECT_EQ(colour_at(document, 2, 24), QColor(COLOR_COMMENT));  // "${x}" inside the comment
    EXPECT_FALSE(format_at(document, 2, 4).font().bold());
    EXPECT_TRUE(document.findBlockByNumber(3).layout()->formats().isEmpty());

    // New text, new colouring: nothing of the old lines stays.
    document.setPlainText("Caso");
    EXPECT_TRUE(document.findBlockByNumber(0).layout()->formats().isEmpty());
}

}  // namespace
}  // namespace ombrix::ui
