#pragma once

// Colours a Robot Framework script line by line: section headers, comments,
// variables and the keywords the recorder's scripts use. Every line is
// classified on its own, so the colouring of one line never depends on
// another.

#include <QLatin1StringView>
#include <QString>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <array>
#include <vector>

class QTextDocument;

#include "ui/theme.h"

namespace ombrix::ui {

inline constexpr const char* COLOR_SECTION = SCRIPT_SECTION_COLOR;
inline constexpr const char* COLOR_KEYWORD = SCRIPT_KEYWORD_COLOR;
inline constexpr const char* COLOR_VARIABLE = SCRIPT_VARIABLE_COLOR;
inline constexpr const char* COLOR_COMMENT = SCRIPT_COMMENT_COLOR;
// Everything not coloured otherwise; the script's text box uses it.
inline constexpr const char* COLOR_DEFAULT = SCRIPT_TEXT_COLOR;

// Compared exactly, case included.
inline constexpr std::array<QLatin1StringView, 28> ROBOT_KEYWORDS = {
    // settings and sections
    QLatin1StringView("Library"), QLatin1StringView("Resource"), QLatin1StringView("Variables"),
    QLatin1StringView("Documentation"), QLatin1StringView("Metadata"), QLatin1StringView("Suite Setup"),
    QLatin1StringView("Suite Teardown"), QLatin1StringView("Test Setup"), QLatin1StringView("Test Teardown"),
    QLatin1StringView("Force Tags"), QLatin1StringView("Default Tags"),
    // keywords
    QLatin1StringView("Log"), QLatin1StringView("Sleep"), QLatin1StringView("Set Variable"),
    QLatin1StringView("Run Keyword If"), QLatin1StringView("Run Keyword And Return Status"),
    QLatin1StringView("Wait Until"),
    // control structure
    QLatin1StringView("IF"), QLatin1StringView("ELSE"), QLatin1StringView("ELSE IF"), QLatin1StringView("END"),
    QLatin1StringView("FOR"), QLatin1StringView("TRY"), QLatin1StringView("EXCEPT"), QLatin1StringView("FINALLY"),
    QLatin1StringView("RETURN"), QLatin1StringView("BREAK"), QLatin1StringView("CONTINUE")};

// Compared with the candidate in upper case.
inline constexpr std::array<QLatin1StringView, 10> ROBOT_CONTROL_WORDS = {
    QLatin1StringView("IF"),      QLatin1StringView("END"),    QLatin1StringView("FOR"),
    QLatin1StringView("TRY"),     QLatin1StringView("ELSE"),   QLatin1StringView("BREAK"),
    QLatin1StringView("EXCEPT"),  QLatin1StringView("RETURN"), QLatin1StringView("FINALLY"),
    QLatin1StringView("CONTINUE")};

// The colour classes, lowest precedence first: where ranges overlap, the
// later class shows.
enum class RobotClass { Section, Keyword, Variable, Comment };

struct RobotRange {
    int start = 0;  // column, in UTF-16 code units
    int length = 0;
    RobotClass kind = RobotClass::Section;

    friend bool operator==(const RobotRange&, const RobotRange&) = default;
};

// The ranges of one line (without its line feed). Ranges of different
// classes may overlap; precedence decides what shows.
std::vector<RobotRange> classify_robot_line(const QString& line);

class RobotHighlighter : public QSyntaxHighlighter {
public:
    explicit RobotHighlighter(QTextDocument* document);

    // The character format a class is shown with.
    const QTextCharFormat& format_of(RobotClass kind) const;

protected:
    void highlightBlock(const QString& text) override;

private:
    std::array<QTextCharFormat, 4> _formats;
};

}  // namespace ombrix::ui
