#pragma once

// Collects the program's diagnostic lines while it lives, instead of the
// process's standard error.

#include <mutex>
#include <string>
#include <string_view>

#include "utils/diagnostics.h"

namespace ombrix {

class DiagnosticsCapture {
public:
    DiagnosticsCapture() {
        _previous = set_diagnostic_sink([this](std::string_view line) {
            std::lock_guard guard(_lock);
            _text.append(line);
            _text += '\n';
        });
    }
    ~DiagnosticsCapture() { set_diagnostic_sink(std::move(_previous)); }
    DiagnosticsCapture(const DiagnosticsCapture&) = delete;
    DiagnosticsCapture& operator=(const DiagnosticsCapture&) = delete;

    // Every line so far, each with its line break.
    std::string text() const {
        std::lock_guard guard(_lock);
        return _text;
    }
    // The lines so far, and a fresh start.
    std::string take() {
        std::lock_guard guard(_lock);
        return std::exchange(_text, {});
    }

private:
    mutable std::mutex _lock;
    std::string _text;
    DiagnosticSink _previous;
};

}  // namespace ombrix
