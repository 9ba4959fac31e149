#include "models/json_writers.h"

#include <array>
#include <charconv>

#include "utils/utf8.h"

namespace ombrix {

Json* JsonBuilder::_place(Json v) {
    if (_stack.empty()) {
        _root = std::move(v);
        return &_root;
    }
    Json& parent = *_stack.back();
    if (parent.is_object()) return &(parent[_key] = std::move(v));
    parent.push_back(std::move(v));
    return &parent.back();
}

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    // One pass: plain ASCII is copied in stretches, escapes are written,
    // multi-byte characters are checked as they come and an ill-formed
    // sequence becomes U+FFFD.
    static constexpr auto plain = [] {
        std::array<bool, 256> table{};
        for (int c = 0x20; c < 0x80; ++c) table[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
        return table;
    }();
    out += '"';
    std::size_t run = 0;  // start of the stretch copied as it is
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (plain[c]) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            if (const std::size_t n = utf8_sequence_length(text, i)) {
                i += n;
                continue;
            }
            out.append(text.substr(run, i - run));
            out += "\xEF\xBF\xBD";
            run = ++i;
            continue;
        }
        out.append(text.substr(run, i - run));
        run = ++i;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += HEX[c >> 4];
                out += HEX[c & 0xF];
        }
    }
    out.append(text.substr(run));
    out += '"';
}

void JsonTextWriter::_newline_indent(std::size_t depth) {
    _out += '\n';
    _out.append(depth * 2, ' ');
}

void JsonTextWriter::_before_value() {
    if (_after_key) {
        _after_key = false;
        return;
    }
    if (_counts.empty()) return;
    if (_counts.back()++ > 0) _out += ',';
    _newline_indent(_counts.size());
}

void JsonTextWriter::key(std::string_view name) {
    if (_counts.back()++ > 0) _out += ',';
    _newline_indent(_counts.size());
    append_json_string(_out, name);
    _out += ": ";
    _after_key = true;
}

void JsonTextWriter::_open(char bracket) {
    _before_value();
    _out += bracket;
    _counts.push_back(0);
}

void JsonTextWriter::_close(char bracket) {
    const std::size_t members = _counts.back();
    _counts.pop_back();
    if (members > 0) _newline_indent(_counts.size());
    _out += bracket;
}

void JsonTextWriter::value(std::string_view v) {
    _before_value();
    append_json_string(_out, v);
}

void JsonTextWriter::value(bool v) {
    _before_value();
    _out += v ? "true" : "false";
}

void JsonTextWriter::value(int v) {
    value(static_cast<long long>(v));
}

void JsonTextWriter::value(long long v) {
    _before_value();
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    _out.append(buffer, end);
}

void JsonTextWriter::value(double v) {
    _before_value();
    _out += format_float(v);
}

void JsonTextWriter::value(const Json& v) {
    switch (v.type()) {
        case Json::value_t::object:
            begin_object();
            for (const auto& item : v.items()) {
                key(item.key());
                value(item.value());
            }
            end_object();
            break;
        case Json::value_t::array:
            begin_array();
            for (const auto& item : v) value(item);
            end_array();
            break;
        case Json::value_t::string: value(std::string_view(v.get_ref<const std::string&>())); break;
        case Json::value_t::boolean: value(v.get<bool>()); break;
        case Json::value_t::number_float: value(v.get<double>()); break;
        default:  // integers, null
            _before_value();
            _out += v.dump();
    }
}

}  // namespace ombrix
