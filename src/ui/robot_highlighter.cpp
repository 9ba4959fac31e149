#include "ui/robot_highlighter.h"

#include <QColor>
#include <QRegularExpression>
#include <QTextDocument>
#include <algorithm>

#include "ui/theme.h"

namespace ombrix::ui {
namespace {

bool is_blank(QChar c) {
    return c.isSpace();
}

// "*** Name ***": only the beginning of the trimmed line counts.
bool is_section_line(const QString& trimmed) {
    static const QRegularExpression section(QStringLiteral(R"(^\*\*\*\s.*\s\*\*\*)"));
    return section.match(trimmed).hasMatch();
}

// From the first of two or more blanks before "#" to the end of the line.
void add_trailing_comment(const QString& line, std::vector<RobotRange>& ranges) {
    static const QRegularExpression comment(QStringLiteral(R"(\s{2,}#)"));
    const QRegularExpressionMatch match = comment.match(line);
    if (!match.hasMatch()) return;
    const auto start = static_cast<int>(match.capturedStart());
    ranges.push_back({start, static_cast<int>(line.size()) - start, RobotClass::Comment});
}

void add_variables(const QString& line, std::vector<RobotRange>& ranges) {
    static const QRegularExpression variable(QStringLiteral(R"([$%@&]\{[^}]*\})"));
    for (auto it = variable.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        ranges.push_back(
            {static_cast<int>(match.capturedStart()), static_cast<int>(match.capturedLength()), RobotClass::Variable});
    }
}

template <std::size_t N>
bool contains(const std::array<QLatin1StringView, N>& entries, QStringView text) {
    return std::ranges::any_of(entries, [text](QLatin1StringView entry) { return text == entry; });
}

bool is_keyword(QStringView candidate) {
    return contains(ROBOT_KEYWORDS, candidate) || contains(ROBOT_CONTROL_WORDS, candidate.toString().toUpper());
}

// The end of the cell starting at `from`: the next run of two or more
// blanks, or the blanks that end the line, or the end of the line.
qsizetype cell_end(QStringView line, qsizetype from) {
    qsizetype i = from;
    while (i < line.size()) {
        if (!is_blank(line[i])) {
            ++i;
            continue;
        }
        qsizetype run_end = i;
        while (run_end < line.size() && is_blank(line[run_end])) ++run_end;
        if (run_end - i >= 2 || run_end == line.size()) return i;
        i = run_end;
    }
    return i;
}

// A line indented by two or more blanks starts with a candidate: its first
// cell (which may hold single blanks, as in "Run Keyword If") or, failing
// that, its first word.
void add_keyword(QStringView line, QStringView trimmed, std::vector<RobotRange>& ranges) {
    if (trimmed.isEmpty() || trimmed.startsWith(u'[') || trimmed.startsWith(u'*')) return;
    qsizetype start = 0;
    while (start < line.size() && is_blank(line[start])) ++start;
    if (start < 2 || start == line.size()) return;
    qsizetype word_end = start;
    while (word_end < line.size() && !is_blank(line[word_end])) ++word_end;
    const qsizetype end = cell_end(line, start);
    for (const qsizetype candidate_end : {end, word_end}) {
        if (is_keyword(line.sliced(start, candidate_end - start))) {
            ranges.push_back({static_cast<int>(start), static_cast<int>(candidate_end - start), RobotClass::Keyword});
            return;
        }
    }
}

}  // namespace

std::vector<RobotRange> classify_robot_line(const QString& line) {
    const QString trimmed = line.trimmed();
    const int whole = static_cast<int>(line.size());
    if (is_section_line(trimmed)) return {{0, whole, RobotClass::Section}};
    if (trimmed.startsWith(u'#')) return {{0, whole, RobotClass::Comment}};
    std::vector<RobotRange> ranges;
    add_keyword(line, trimmed, ranges);
    add_variables(line, ranges);
    add_trailing_comment(line, ranges);
    return ranges;
}

RobotHighlighter::RobotHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
    const auto coloured = [](const char* colour) {
        QTextCharFormat format;
        format.setForeground(QColor(colour));
        return format;
    };
    _formats[static_cast<std::size_t>(RobotClass::Section)] = coloured(COLOR_SECTION);
    _formats[static_cast<std::size_t>(RobotClass::Section)].setFont(ui_font(FontRole::Mono, 12, true));
    _formats[static_cast<std::size_t>(RobotClass::Keyword)] = coloured(COLOR_KEYWORD);
    _formats[static_cast<std::size_t>(RobotClass::Variable)] = coloured(COLOR_VARIABLE);
    _formats[static_cast<std::size_t>(RobotClass::Comment)] = coloured(COLOR_COMMENT);
}

const QTextCharFormat& RobotHighlighter::format_of(RobotClass kind) const {
    return _formats[static_cast<std::size_t>(kind)];
}

void RobotHighlighter::highlightBlock(const QString& text) {
    std::vector<RobotRange> ranges = classify_robot_line(text);
    // Applied from the lowest class up, so the higher class shows where
    // ranges overlap.
    std::ranges::stable_sort(ranges, {}, &RobotRange::kind);
    for (const RobotRange& range : ranges) setFormat(range.start, range.length, format_of(range.kind));
}

}  // namespace ombrix::ui
