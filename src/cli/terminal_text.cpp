#include "cli/terminal_text.h"

#include "utils/utf8.h"

namespace ombrix {

void TerminalLineFilter::_emit_line() {
    const std::string text = escape_control_characters(_line);
    _target->sputn(text.data(), static_cast<std::streamsize>(text.size()));
    _line.clear();
}

TerminalLineFilter::int_type TerminalLineFilter::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    if (ch == '\n') {
        _emit_line();
        _target->sputc('\n');
    } else {
        _line += ch;
    }
    return c;
}

std::streamsize TerminalLineFilter::xsputn(const char* s, std::streamsize n) {
    for (std::streamsize i = 0; i < n; ++i) overflow(traits_type::to_int_type(s[i]));
    return n;
}

int TerminalLineFilter::sync() {
    // A partial line (a prompt, a progress message without its end) goes
    // out as it is, escaped.
    if (!_line.empty()) _emit_line();
    return _target->pubsync();
}

}  // namespace ombrix
