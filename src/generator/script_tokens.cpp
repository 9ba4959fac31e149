#include "generator/script_tokens.h"

#include <QChar>
#include <QString>
#include <algorithm>
#include <array>

#include "utils/utf8.h"

namespace ombrix {
namespace {

bool is_format(char32_t c) {
    return QChar::category(c) == QChar::Other_Format;
}

std::string utf8_of(std::u32string_view text) {
    return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

}  // namespace

std::string folded_name(std::string_view name) {
    const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))
                             .normalized(QString::NormalizationForm_KC)
                             .toCaseFolded()
                             .normalized(QString::NormalizationForm_KC);
    std::u32string kept;
    for (const char32_t c : text.toStdU32String()) {
        if (c == U'_' || QChar::isSpace(c) || is_space_code_point(c) || is_format(c)) continue;
        kept.push_back(c);
    }
    return utf8_of(kept);
}

bool names_import_keyword(std::string_view name) {
    const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))
                             .normalized(QString::NormalizationForm_KC)
                             .toCaseFolded()
                             .normalized(QString::NormalizationForm_KC);
    // Words as Robot Framework would see them: "_" and every blank part
    // words, invisible format characters do not.
    std::vector<std::u32string> words(1);
    for (const char32_t c : text.toStdU32String()) {
        if (is_format(c)) continue;
        if (c == U'.') {
            words.assign(1, {});  // BuiltIn.Import Library: the name after the last qualifier
        } else if (c == U'_' || QChar::isSpace(c) || is_space_code_point(c)) {
            if (!words.back().empty()) words.emplace_back();
        } else {
            words.back().push_back(c);
        }
    }
    if (words.back().empty()) words.pop_back();
    // Robot Framework strips one BDD prefix; any number of them is stripped
    // here.
    static constexpr std::array<std::u32string_view, 5> BDD = {U"given", U"when", U"then", U"and", U"but"};
    std::size_t first = 0;
    while (first + 1 < words.size() && std::find(BDD.begin(), BDD.end(), words[first]) != BDD.end()) ++first;
    std::u32string joined;
    for (std::size_t i = first; i < words.size(); ++i) joined += words[i];
    return joined == U"importlibrary" || joined == U"importresource" || joined == U"importvariables";
}

}  // namespace ombrix
