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

bool read_bool(const element& object, const char* key, bool fallback, const std::string& where) {
    const auto v = member(object, key);
    if (absent(v)) return fallback;
    bool value = false;
    if (v->get(value) != simdjson::SUCCESS) fail(where, key_name(key) + " deve ser verdadeiro ou falso");
    return value;
}

simdjson::dom::array read_array(const element& value, const char* key, const std::string& where) {
    simdjson::dom::array items;
    if (value.get(items) != simdjson::SUCCESS) fail(where, key_name(key) + " deve ser uma lista");
    return items;
}

void require_object(const element& value, const char* key, const std::string& where) {
    if (value.type() != element_type::OBJECT) fail(where, key_name(key) + " deve ser um objeto");
}

// The element of a click, as the writer writes it; "locator" is derived
// from the other members and not read.
std::shared_ptr<const ElementInfo> read_element(const element& object, const std::string& where) {
    auto el = std::make_shared<ElementInfo>();
    el->name = read_text(object, "name", {}, where);
    el->automation_id = read_text(object, "automation_id", {}, where);
    el->control_type = read_text(object, "control_type", {}, where);
    el->class_name = read_text(object, "class_name", {}, where);
    el->framework_id = read_text(object, "framework_id", {}, where);
    el->localized_control_type = read_text(object, "localized_type", {}, where);
    el->is_enabled = read_bool(object, "is_enabled", true, where);
    el->help_text = read_text(object, "help_text", {}, where);
    el->accelerator_key = read_text(object, "accelerator_key", {}, where);
    el->access_key = read_text(object, "access_key", {}, where);
    el->aria_role = read_text(object, "aria_role", {}, where);
    el->value = read_text(object, "value", {}, where);
    el->is_read_only = read_bool(object, "is_read_only", false, where);
    el->legacy_description = read_text(object, "legacy_description", {}, where);
    if (const auto patterns = member(object, "patterns"); !absent(patterns)) {
        require_object(*patterns, "patterns", where);
        el->patterns = Json::parse(simdjson::minify(*patterns));
    }
    if (const auto parents = member(object, "parents"); !absent(parents)) {
        for (const element item : read_array(*parents, "parents", where)) {
            require_object(item, "parents", where);
            el->parent_chain.push_back({read_text(item, "name", {}, where), read_text(item, "automation_id", {}, where),
                                        read_text(item, "control_type", {}, where),
                                        read_text(item, "class_name", {}, where),
                                        read_text(item, "framework_id", {}, where)});
        }
    }
    if (const auto locators = member(object, "locators"); !absent(locators)) {
        for (const element item : read_array(*locators, "locators", where)) {
            require_object(item, "locators", where);
            LocatorCandidate candidate;
            candidate.locator = read_text(item, "locator", {}, where);
            if (!absent(member(item, "matches"))) {
                const double matches = read_number(item, "matches", 0.0, where);
                if (!(matches >= 0 && matches <= 1e6) || matches != std::trunc(matches))
                    fail(where, "\"matches\" deve ser um número inteiro");
                candidate.matches = static_cast<int>(matches);
            }
            if (!candidate.locator.empty()) el->locators.push_back(std::move(candidate));
        }
    }
    el->locators_note = read_text(object, "locators_note", {}, where);
    return el;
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
    if (auto locator = read_text(object, "window_locator", {}, where); !locator.empty())
        action->set_window_locator(std::move(locator));
    action->text = read_text(object, "text", {}, where);
    if (*type == ActionType::TYPE_TEXT) action->field_note = read_text(object, "field_note", {}, where);
    action->keys = read_text_list(object, "keys", where);
    action->screenshot_path = read_text(object, "screenshot_path", {}, where);
    action->wait_seconds = read_number(object, "wait_seconds", 2.0, where);
    const bool click =
        *type == ActionType::CLICK || *type == ActionType::DOUBLE_CLICK || *type == ActionType::RIGHT_CLICK;
    if (const auto el = member(object, "element"); click && !absent(el)) {
        require_object(*el, "element", where);
        action->set_element(read_element(*el, where));
    }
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
