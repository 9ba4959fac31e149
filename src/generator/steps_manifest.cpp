#include "generator/steps_manifest.h"

#include <QList>
#include <QString>

#include "utils/text.h"
#include "utils/utf8.h"

namespace ombrix {

std::string step_id(std::string_view name) {
    const QString lower = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toLower();
    QString id;
    id.reserve(lower.size());
    // Walk code points, not UTF-16 units, so that letters outside the BMP
    // are judged whole.
    for (const char32_t c : lower.toUcs4()) {
        if (c == U' ' || c == U'-' || c == U'_') {
            id += QChar(u'_');
            continue;
        }
        switch (QChar::category(c)) {
            case QChar::Letter_Uppercase:
            case QChar::Letter_Lowercase:
            case QChar::Letter_Titlecase:
            case QChar::Letter_Modifier:
            case QChar::Letter_Other:
            case QChar::Number_DecimalDigit:
            case QChar::Number_Letter:
            case QChar::Number_Other: id += QString::fromUcs4(&c, 1); break;
            default: break;
        }
    }
    return id.toStdString();
}

std::vector<ManifestStep> generate_steps_manifest(std::string_view script) {
    std::vector<ManifestStep> steps;
    for (const std::string_view line : split_lines(script)) {
        if (line.empty() || line.front() == ' ' || line.front() == '\t') continue;
        const std::string_view trimmed = utf8_trim(line);
        if (trimmed.empty() || trimmed.substr(0, 3) == "***" || trimmed.front() == '#' || trimmed.front() == '[')
            continue;
        ManifestStep step;
        step.id = step_id(trimmed);
        step.name = std::string(trimmed);
        step.index = static_cast<int>(steps.size());
        steps.push_back(std::move(step));
    }
    return steps;
}

Json manifest_to_json(const std::vector<ManifestStep>& steps) {
    Json out = Json::array();
    for (const auto& step : steps)
        out.push_back(Json{{"id", step.id}, {"name", step.name}, {"type", step.type}, {"index", step.index}});
    return out;
}

}  // namespace ombrix
