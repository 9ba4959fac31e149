// Reading a recording document back into a Recording. Only the members the
// document defines are read; every value is type-checked so that a hand-made
// or damaged file gives a message naming its fault instead of a half-read
// recording. Parsing uses simdjson's DOM: large documents open several times
// faster than with a general-purpose parser, and it rejects ill-formed UTF-8
// and nesting deeper than 1024 levels on its own.

#include <simdjson.h>

#include <cmath>
#include <limits>
#include <utility>

#include "models/recording.h"
#include "utils/errors.h"

namespace ombrix {
namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw RecordingFormatError(where.empty() ? what : where + ": " + what);
}

std::string key_name(const char* key) {
    return std::string("\"") + key + "\"";
}

std::optional<element> member(const element& object, const char* key) {
    element value;
    if (object[key].get(value) != simdjson::SUCCESS) return std::nullopt;
    return value;
}

bool absent(const std::optional<element>& v) {
    return !v || v->type() == element_type::NULL_VALUE;
}

std::string read_text(const element& object, const char* key, std::string fallback, const std::string& where) {
    const auto v = member(object, key);
    if (absent(v)) return fallback;
    std::string_view text;
    if (v->get(text) != simdjson::SUCCESS) fail(where, key_name(key) + " deve ser um texto");
    return std::string(text);
}

double read_number(const element& object, const char* key, double fallback, const std::string& where) {
    const auto v = member(object, key);
    if (absent(v)) return fallback;
    switch (v->type()) {
        case element_type::DOUBLE: return v->get_double().value_unsafe();
        case element_type::INT64: return static_cast<double>(v->get_int64().value_unsafe());
        case element_type::UINT64: return static_cast<double>(v->get_uint64().value_unsafe());
        default: fail(where, key_name(key) + " deve ser um número");
    }
}

// Coordinates are whole pixels; a fractional value is truncated.
int read_int(const element& object, const char* key, const std::string& where) {
    const double value = read_number(object, key, 0.0, where);
    if (!(value > static_cast<double>(std::numeric_limits<int>::min()) - 1.0 &&
          value < static_cast<double>(std::numeric_limits<int>::max()) + 1.0))
        fail(where, key_name(key) + " está fora do intervalo");
    return static_cast<int>(std::trunc(value));
}

std::vector<std::string> read_text_list(const element& object, const char* key, const std::string& where) {
    const auto v = member(object, key);
    std::vector<std::string> out;
    if (absent(v)) return out;
    simdjson::dom::array items;
    if (v->get(items) != simdjson::SUCCESS) fail(where, key_name(key) + " deve ser uma lista de textos");
    for (const element item : items) {
        std::string_view text;
        if (item.get(text) != simdjson::SUCCESS) fail(where, key_name(key) + " deve ser uma lista de textos");
        out.emplace_back(text);
    }
    return out;
}

std::optional<simdjson::dom::array> read_list(const element& document, const char* key) {
    const auto v = member(document, key);
    if (!v) return std::nullopt;
    simdjson::dom::array items;
    if (v->get(items) != simdjson::SUCCESS) fail("", key_name(key) + " deve ser uma lista");
    return items;
}

ActionPtr read_action(const element& object, std::size_t index) {
    const std::string where = "ação " + std::to_string(index + 1);
    if (object.type() != element_type::OBJECT) fail(where, "não é um objeto");
    const auto type_value = member(object, "type");
    if (!type_value) fail(where, "falta a chave \"type\"");
    std::string_view type_text;
    if (type_value->get(type_text) != simdjson::SUCCESS)
        fail(where, simdjson::minify(*type_value) + " não é um tipo de ação");
    const auto type = action_type_from_value(type_text);
    if (!type) fail(where, Json(type_text).dump() + " não é um tipo de ação");

    auto action = std::make_shared<RecordedAction>(*type, read_number(object, "timestamp", 0.0, where));
    action->x = read_int(object, "x", where);
    action->y = read_int(object, "y", where);
    action->window_title = read_text(object, "window_title", {}, where);
    action->text = read_text(object, "text", {}, where);
    action->keys = read_text_list(object, "keys", where);
    action->screenshot_path = read_text(object, "screenshot_path", {}, where);
    action->wait_seconds = read_number(object, "wait_seconds", 2.0, where);
    if (member(object, "variable")) {
        action->is_variable = true;
        action->variable_name = read_text(object, "variable", {}, where);
    }
    return action;
}

VariableBinding read_variable(const element& object, std::size_t index) {
    const std::string where = "variável " + std::to_string(index + 1);
    if (object.type() != element_type::OBJECT) fail(where, "não é um objeto");
    if (absent(member(object, "name"))) fail(where, "falta a chave \"name\"");
    VariableBinding binding;
    binding.name = read_text(object, "name", {}, where);
    binding.label = read_text(object, "label", binding.name, where);
    binding.var_type = read_text(object, "type", "config", where);
    return binding;
}

}  // namespace

Recording recording_from_json(std::string_view text) {
    simdjson::dom::parser parser;
    const simdjson::padded_string padded(text);
    element document;
    if (const auto error = parser.parse(padded).get(document); error != simdjson::SUCCESS)
        throw RecordingFormatError(std::string("JSON inválido: ") + simdjson::error_message(error));
    if (document.type() != element_type::OBJECT) fail("", "o documento não é um objeto JSON");

    Recording recording;
    recording.name = read_text(document, "name", "Importada", "");
    recording.description = read_text(document, "description", {}, "");
    if (const auto list = read_list(document, "actions")) {
        std::size_t i = 0;
        for (const element item : *list) recording.add_action(read_action(item, i++));
    }
    if (const auto list = read_list(document, "variables")) {
        std::size_t i = 0;
        for (const element item : *list) recording.variables.push_back(read_variable(item, i++));
    }
    // Typed text bound to a secret was typed into a password field.
    for (const auto& binding : recording.variables) {
        if (binding.var_type != "secret") continue;
        for (const auto& action : recording.actions())
            if (action->action_type == ActionType::TYPE_TEXT && action->is_variable &&
                action->variable_name == binding.name)
                action->is_secret = true;
    }
    return recording;
}

Recording recording_from_dict(const Json& document) {
    return recording_from_json(document.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace ombrix
