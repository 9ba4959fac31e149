#pragma once

// Text for a terminal: what the program prints line by line holds text from
// other applications (window titles, element names, typed and clipboard
// text, the platform's and the API's error messages, script lines). Their
// control characters are written as escapes, so that they cannot move the
// cursor, recolour the terminal or forge lines.

#include <streambuf>
#include <string>

namespace ombrix {

// A stream buffer that passes whole lines on to `target`, each with its
// control characters escaped (see escape_control_characters); line feeds
// between lines stay.
class TerminalLineFilter : public std::streambuf {
public:
    explicit TerminalLineFilter(std::streambuf* target) : _target(target) {}
    ~TerminalLineFilter() override { sync(); }
    TerminalLineFilter(const TerminalLineFilter&) = delete;
    TerminalLineFilter& operator=(const TerminalLineFilter&) = delete;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    void _emit_line();

    std::streambuf* _target;
    std::string _line;
};

}  // namespace ombrix
