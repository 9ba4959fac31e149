#pragma once

// The program keeps text as UTF-8 std::string; Qt wants QString.

#include <QString>
#include <string_view>

namespace ombrix::ui {

inline QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace ombrix::ui
