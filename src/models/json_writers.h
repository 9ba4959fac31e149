#pragma once

// Two targets for one description of a JSON document: JsonBuilder makes a
// Json value, JsonTextWriter writes the text straight away, without building
// the value first: the layout of Json::dump(2) (two-space indentation, one
// member per line, non-ASCII characters unescaped), with floating values in
// format_float's form (the shortest that reads back the same, positional for
// exponents -4 to 15, as Python's json writes them).
//
// Both take the same calls: begin_object/end_object, begin_array/end_array,
// key (inside an object, before each value) and value.

#include <string>
#include <string_view>
#include <vector>

#include "models/actions.h"

namespace ombrix {

class JsonBuilder {
public:
    void begin_object() { _open(Json::object()); }
    void begin_array() { _open(Json::array()); }
    void end_object() { _stack.pop_back(); }
    void end_array() { _stack.pop_back(); }
    void key(std::string_view name) { _key.assign(name); }
    template <class T>
    void value(T&& v) {
        _place(Json(std::forward<T>(v)));
    }
    void value(std::string_view v) { _place(Json(std::string(v))); }

    Json take() { return std::move(_root); }

private:
    Json* _place(Json v);
    void _open(Json empty) { _stack.push_back(_place(std::move(empty))); }

    Json _root;
    std::vector<Json*> _stack;
    std::string _key;
};

class JsonTextWriter {
public:
    JsonTextWriter() = default;
    // Room for about `expected_bytes` of text from the start.
    explicit JsonTextWriter(std::size_t expected_bytes) { _out.reserve(expected_bytes); }

    void begin_object() { _open('{'); }
    void begin_array() { _open('['); }
    void end_object() { _close('}'); }
    void end_array() { _close(']'); }
    void key(std::string_view name);
    void value(std::string_view v);
    void value(const std::string& v) { value(std::string_view(v)); }
    void value(const char* v) { value(std::string_view(v)); }
    void value(bool v);
    void value(int v);
    void value(long long v);
    void value(double v);
    void value(const Json& v);

    std::string take() { return std::move(_out); }

private:
    void _open(char bracket);
    void _close(char bracket);
    void _before_value();
    void _newline_indent(std::size_t depth);

    std::string _out;
    std::vector<std::size_t> _counts;  // members written so far, per open level
    bool _after_key = false;
};

// A string as a JSON string literal: standard escapes, \u00XX for other
// control characters, everything else as is; ill-formed UTF-8 becomes U+FFFD.
void append_json_string(std::string& out, std::string_view text);

}  // namespace ombrix
