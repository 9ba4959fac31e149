// Reading a recording document back into a Recording. Only the members the
// document defines are read; every value is type-checked so that a hand-made
// or damaged file gives a message naming its fault instead of a half-read
// recording.

#include <cmath>
#include <limits>
#include <utility>

#include "models/recording.h"
#include "utils/errors.h"

namespace ombrix {
namespace {

[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw RecordingFormatError(where.empty() ? what : where + ": " + what);
}

std::string key_name(const char* key) { return std::string("\"") + key + "\""; }

const Json* member(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::string read_text(const Json& object, const char* key, std::string fallback, const std::string& where) {
    const Json* v = member(object, key);
    if (!v || v->is_null()) return fallback;
    if (!v->is_string()) fail(where, key_name(key) + " deve ser um texto");
    return v->get<std::string>();
}

double read_number(const Json& object, const char* key, double fallback, const std::string& where) {
    const Json* v = member(object, key);
    if (!v || v->is_null()) return fallback;
    if (!v->is_number()) fail(where, key_name(key) + " deve ser um número");
    return v->get<double>();
}

// Coordinates are whole pixels; a fractional value is truncated.
int read_int(const Json& object, const char* key, const std::string& where) {
    const double value = read_number(object, key, 0.0, where);
    if (!(value > static_cast<double>(std::numeric_limits<int>::min()) - 1.0 &&
          value < static_cast<double>(std::numeric_limits<int>::max()) + 1.0))
        fail(where, key_name(key) + " está fora do intervalo");
    return static_cast<int>(std::trunc(value));
}

std::vector<std::string> read_text_list(const Json& object, const char* key, const std::string& where) {
    const Json* v = member(object, key);
    std::vector<std::string> out;
    if (!v || v->is_null()) return out;
    if (!v->is_array()) fail(where, key_name(key) + " deve ser uma lista de textos");
    out.reserve(v->size());
    for (const auto& item : *v) {
        if (!item.is_string()) fail(where, key_name(key) + " deve ser uma lista de textos");
        out.push_back(item.get<std::string>());
    }
    return out;
}

const Json* read_list(const Json& document, const char* key) {
    const Json* v = member(document, key);
    if (!v) return nullptr;
    if (!v->is_array()) fail("", key_name(key) + " deve ser uma lista");
    return v;
}

ActionPtr read_action(const Json& object, std::size_t index) {
    const std::string where = "ação " + std::to_string(index + 1);
    if (!object.is_object()) fail(where, "não é um objeto");
    const Json* type_value = member(object, "type");
    if (!type_value) fail(where, "falta a chave \"type\"");
    if (!type_value->is_string()) fail(where, type_value->dump() + " não é um tipo de ação");
    const std::string type_text = type_value->get<std::string>();
    const auto type = action_type_from_value(type_text);
    if (!type) fail(where, Json(type_text).dump(-1, ' ', false, Json::error_handler_t::replace) + " não é um tipo de ação");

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

VariableBinding read_variable(const Json& object, std::size_t index) {
    const std::string where = "variável " + std::to_string(index + 1);
    if (!object.is_object()) fail(where, "não é um objeto");
    const Json* name_value = member(object, "name");
    if (!name_value || name_value->is_null()) fail(where, "falta a chave \"name\"");
    VariableBinding binding;
    binding.name = read_text(object, "name", {}, where);
    binding.label = read_text(object, "label", binding.name, where);
    binding.var_type = read_text(object, "type", "config", where);
    return binding;
}

}  // namespace

Recording recording_from_dict(const Json& document) {
    if (!document.is_object()) fail("", "o documento não é um objeto JSON");
    Recording recording;
    recording.name = read_text(document, "name", "Importada", "");
    recording.description = read_text(document, "description", {}, "");
    if (const Json* list = read_list(document, "actions")) {
        for (std::size_t i = 0; i < list->size(); ++i) recording.add_action(read_action((*list)[i], i));
    }
    if (const Json* list = read_list(document, "variables")) {
        for (std::size_t i = 0; i < list->size(); ++i) recording.variables.push_back(read_variable((*list)[i], i));
    }
    return recording;
}

Recording recording_from_json(std::string_view text) {
    Json document;
    try {
        document = Json::parse(text);
    } catch (const Json::parse_error& e) {
        throw RecordingFormatError(std::string("JSON inválido: ") + e.what());
    }
    return recording_from_dict(document);
}

}  // namespace ombrix
