#include "utils/diagnostics.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

#include "utils/utf8.h"

namespace ombrix {
namespace {

std::mutex& sink_lock() {
    static std::mutex lock;
    return lock;
}

DiagnosticSink& current_sink() {
    static DiagnosticSink sink;
    return sink;
}

}  // namespace

void write_stderr_line(std::string_view line) {
    std::string text = escape_control_characters(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void diagnostic_line(std::string_view line) {
    std::lock_guard guard(sink_lock());
    if (const auto& sink = current_sink())
        sink(line);
    else
        write_stderr_line(line);
}

DiagnosticSink set_diagnostic_sink(DiagnosticSink sink) {
    std::lock_guard guard(sink_lock());
    return std::exchange(current_sink(), std::move(sink));
}

}  // namespace ombrix
