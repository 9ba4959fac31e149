// Reading a recording document back into a Recording. Every value is
// type-checked so that a hand-made or damaged file gives a message naming
// its fault instead of a half-read recording. Members the program does not
// know (or does not write for that kind of action) are kept with their
// place, so that writing the document again gives them back.
//
// Parsing uses simdjson's on-demand API: one pass over each object's
// members, no tree built first. It rejects ill-formed UTF-8 and nesting
// deeper than 1024 levels on its own.

#include <simdjson.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "models/recording.h"
#include "utils/diagnostics.h"
#include "utils/errors.h"

namespace ombrix {
namespace {

namespace od = simdjson::ondemand;
using od::json_type;

// Where in the document a fault is: an action or a variable by its
// number, or the document itself. The text is made only for a fault.
struct Where {
    const char* kind = nullptr;
    std::size_t number = 0;
};

[[noreturn]] void fail(Where where, const std::string& what) {
    if (!where.kind) throw RecordingFormatError(what);
    throw RecordingFormatError(std::string(where.kind) + " " + std::to_string(where.number) + ": " + what);
}

// The parser's fault in the user's words; its own text goes to the
// diagnostic lines.
std::string portuguese(simdjson::error_code error) {
    switch (error) {
        case simdjson::EMPTY: return "o arquivo está vazio";
        case simdjson::UTF8_ERROR: return "o texto não está em UTF-8 válido";
        case simdjson::DEPTH_ERROR: return "listas ou objetos aninhados fundo demais";
        case simdjson::STRING_ERROR:
        case simdjson::UNCLOSED_STRING:
        case simdjson::UNESCAPED_CHARS: return "um texto entre aspas está mal formado ou não foi fechado";
        case simdjson::NUMBER_ERROR:
        case simdjson::NUMBER_OUT_OF_RANGE: return "um número está mal escrito ou é grande demais";
        case simdjson::T_ATOM_ERROR:
        case simdjson::F_ATOM_ERROR:
        case simdjson::N_ATOM_ERROR: return "um valor true, false ou null está mal escrito";
        case simdjson::INCOMPLETE_ARRAY_OR_OBJECT: return "uma lista ou um objeto não foi fechado";
        case simdjson::TRAILING_CONTENT: return "há texto depois do fim do documento";
        case simdjson::TAPE_ERROR:
        case simdjson::INCORRECT_TYPE:
        default: return "a estrutura está errada (vírgulas, dois-pontos, chaves ou colchetes faltando ou sobrando)";
    }
}

[[noreturn]] void invalid_json(simdjson::error_code error) {
    diagnostic_line(std::string("[JSON] ") + simdjson::error_message(error));
    throw RecordingFormatError("JSON inválido: " + portuguese(error));
}

// The value of a result, or the error as invalid JSON.
template <class T>
T take(simdjson::simdjson_result<T>&& result) {
    T value{};
    if (const auto error = std::move(result).get(value); error != simdjson::SUCCESS) invalid_json(error);
    return value;
}

// Whether a member's name is `name`: the lengths first, then the letters,
// compared inline since the length is the literal's.
template <std::size_t N>
bool is(std::string_view key, const char (&name)[N]) {
    return key.size() == N - 1 && std::memcmp(key.data(), name, N - 1) == 0;
}

std::string key_name(std::string_view key) {
    return "\"" + std::string(key) + "\"";
}

json_type type_of(od::value& v) {
    return take(v.type());
}

// The text of a value as the document has it (a scalar without the white
// space after it).
std::string_view raw_text(od::value& v) {
    std::string_view raw;
    switch (type_of(v)) {
        case json_type::object: raw = take(take(v.get_object()).raw_json()); break;
        case json_type::array: raw = take(take(v.get_array()).raw_json()); break;
        default: raw = v.raw_json_token(); break;
    }
    while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\n' || raw.back() == '\r' || raw.back() == '\t'))
        raw.remove_suffix(1);
    return raw;
}

// The name of a member. A name without escapes is taken from the document
// as it stands (the parser's first pass found its closing quote); only one
// with escapes is copied out.
std::string_view key_of(od::field& field) {
    const char* const start = field.key().raw();
    const char* end = start;
    while (*end != '"' && *end != '\\') ++end;
    if (*end == '"') return {start, static_cast<std::size_t>(end - start)};
    return take(field.unescaped_key());
}

// A value the program does not read, as a Json value for writing back.
// Kept values start at most a few levels into the document; the bound keeps
// the whole document under the parser's 1024 levels.
constexpr int KEPT_DEPTH_LIMIT = 1000;

Json kept_value(od::value& v, int depth = 0);

// The members of an object value, added to the object `out`.
void kept_members_into(Json& out, od::value& v, int depth) {
    for (auto member : take(v.get_object())) {
        od::field field = take(std::move(member));
        out[std::string(key_of(field))] = kept_value(field.value(), depth + 1);
    }
}

Json kept_value(od::value& v, int depth) {
    if (depth > KEPT_DEPTH_LIMIT) invalid_json(simdjson::DEPTH_ERROR);
    switch (type_of(v)) {
        case json_type::object: {
            Json out = Json::object();
            kept_members_into(out, v, depth);
            return out;
        }
        case json_type::array: {
            Json out = Json::array();
            for (auto item : take(v.get_array())) {
                od::value value = take(std::move(item));
                out.push_back(kept_value(value, depth + 1));
            }
            return out;
        }
        case json_type::string: return std::string(take(v.get_string()));
        case json_type::boolean: return take(v.get_bool());
        case json_type::null:
            if (!take(v.is_null())) invalid_json(simdjson::N_ATOM_ERROR);
            return nullptr;
        case json_type::number:
            switch (take(v.get_number_type())) {
                case od::number_type::signed_integer: return take(v.get_int64());
                case od::number_type::unsigned_integer: return take(v.get_uint64());
                default: return take(v.get_double());
            }
    }
    invalid_json(simdjson::TAPE_ERROR);
}

// The readers below try the expected type first: a value of another type
// is left unread for the next attempt.

std::string read_text(od::value& v, std::string_view key, std::string fallback, Where where) {
    if (std::string_view text; v.get_string().get(text) == simdjson::SUCCESS) return std::string(text);
    switch (type_of(v)) {
        case json_type::null: return fallback;
        case json_type::string: return std::string(take(v.get_string()));
        default: fail(where, key_name(key) + " deve ser um texto");
    }
}

double read_number(od::value& v, std::string_view key, double fallback, Where where) {
    if (double number = 0; v.get_double().get(number) == simdjson::SUCCESS) return number;
    switch (type_of(v)) {
        case json_type::null: return fallback;
        case json_type::number: return take(v.get_double());
        default: fail(where, key_name(key) + " deve ser um número");
    }
}

// Coordinates are whole pixels; a fractional value is truncated.
int read_int(od::value& v, std::string_view key, Where where) {
    if (std::int64_t whole = 0; v.get_int64().get(whole) == simdjson::SUCCESS) {
        if (whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max())
            fail(where, key_name(key) + " está fora do intervalo");
        return static_cast<int>(whole);
    }
    const double value = read_number(v, key, 0.0, where);
    if (!(value > static_cast<double>(std::numeric_limits<int>::min()) - 1.0 &&
          value < static_cast<double>(std::numeric_limits<int>::max()) + 1.0))
        fail(where, key_name(key) + " está fora do intervalo");
    return static_cast<int>(std::trunc(value));
}

bool read_bool(od::value& v, std::string_view key, bool fallback, Where where) {
    if (bool flag = false; v.get_bool().get(flag) == simdjson::SUCCESS) return flag;
    switch (type_of(v)) {
        case json_type::null: return fallback;
        case json_type::boolean: return take(v.get_bool());
        default: fail(where, key_name(key) + " deve ser verdadeiro ou falso");
    }
}

// The items of a list; nothing for null.
template <class Each>
void read_items(od::value& v, std::string_view key, Where where, Each each) {
    const json_type type = type_of(v);
    if (type == json_type::null) return;
    if (type != json_type::array) fail(where, key_name(key) + " deve ser uma lista");
    for (auto item : take(v.get_array())) {
        od::value value = take(std::move(item));
        each(value);
    }
}

std::vector<std::string> read_text_list(od::value& v, std::string_view key, Where where) {
    std::vector<std::string> out;
    const auto wrong = [&] { fail(where, key_name(key) + " deve ser uma lista de textos"); };
    const json_type type = type_of(v);
    if (type == json_type::null) return out;
    if (type != json_type::array) wrong();
    out.reserve(4);  // a key chord's keys, mostly
    for (auto item : take(v.get_array())) {
        od::value value = take(std::move(item));
        if (type_of(value) != json_type::string) wrong();
        out.emplace_back(take(value.get_string()));
    }
    return out;
}

od::object read_object(od::value& v, std::string_view key, Where where) {
    if (type_of(v) != json_type::object) fail(where, key_name(key) + " deve ser um objeto");
    return take(v.get_object());
}

// Calls `each(key, value)` for the members of `object` in document order.
template <class Each>
void for_each_member(od::object& object, Each each) {
    for (auto member : object) {
        od::field field = take(std::move(member));
        const std::string_view key = key_of(field);
        each(key, field.value());
    }
}

// Collects the unknown members of one object with the known member each
// came after.
class Keeper {
public:
    explicit Keeper(KeptMembers& out) : _out(out) {}
    void known(std::string_view key) { _last_known = key; }
    void keep(std::string_view key, od::value& value) {
        _out.push_back({std::string(_last_known), std::string(key), kept_value(value)});
    }

private:
    KeptMembers& _out;
    std::string_view _last_known;
};

// "cover": [[x, y, width, height], ...], whole pixels inside the picture;
// an empty or negative size is not a rectangle.
std::vector<PixelRect> read_cover(od::value& v, Where where) {
    std::vector<PixelRect> out;
    read_items(v, "cover", where, [&](od::value& item) {
        std::vector<int> numbers;
        read_items(item, "cover", where, [&](od::value& number) {
            if (type_of(number) != json_type::number)
                fail(where, "\"cover\" deve ser uma lista de [x, y, largura, altura]");
            numbers.push_back(read_int(number, "cover", where));
        });
        if (numbers.size() != 4 || numbers[0] < 0 || numbers[1] < 0 || numbers[2] <= 0 || numbers[3] <= 0)
            fail(where, "\"cover\" deve ser uma lista de [x, y, largura, altura]");
        out.push_back({numbers[0], numbers[1], numbers[2], numbers[3]});
    });
    return out;
}

WindowRect read_rect(od::value& v, Where where) {
    od::object object = read_object(v, "window_rect", where);
    WindowRect r;
    for_each_member(object, [&](std::string_view key, od::value& value) {
        int* target = is(key, "left")     ? &r.left
                      : is(key, "top")    ? &r.top
                      : is(key, "right")  ? &r.right
                      : is(key, "bottom") ? &r.bottom
                      : is(key, "width")  ? &r.width
                      : is(key, "height") ? &r.height
                                          : nullptr;
        if (target) *target = read_int(value, key, where);
    });
    return r;
}

ParentEntry read_parent(od::value& v, Where where) {
    od::object object = read_object(v, "parents", where);
    ParentEntry p;
    for_each_member(object, [&](std::string_view key, od::value& value) {
        std::string* target = is(key, "name")            ? &p.name
                              : is(key, "automation_id") ? &p.automation_id
                              : is(key, "control_type")  ? &p.control_type
                              : is(key, "class_name")    ? &p.class_name
                              : is(key, "framework_id")  ? &p.framework_id
                                                         : nullptr;
        if (target) *target = read_text(value, key, {}, where);
    });
    return p;
}

std::optional<LocatorCandidate> read_locator(od::value& v, Where where) {
    od::object object = read_object(v, "locators", where);
    LocatorCandidate candidate;
    for_each_member(object, [&](std::string_view key, od::value& value) {
        if (is(key, "locator")) {
            candidate.locator = read_text(value, key, {}, where);
        } else if (is(key, "matches")) {
            if (type_of(value) == json_type::null) {
                candidate.matches.reset();
                return;
            }
            const double matches = read_number(value, key, 0.0, where);
            if (!(matches >= 0 && matches <= 1e6) || matches != std::trunc(matches))
                fail(where, "\"matches\" deve ser um número inteiro");
            candidate.matches = static_cast<int>(matches);
        }
    });
    if (candidate.locator.empty()) return std::nullopt;
    return candidate;
}

// The element of a click, as the writer writes it; "locator" is derived
// from the other members and not read.
std::shared_ptr<const ElementInfo> read_element(od::value& v, Where where) {
    od::object object = read_object(v, "element", where);
    auto el = std::make_shared<ElementInfo>();
    Keeper keeper(el->kept_members);
    for_each_member(object, [&](std::string_view key, od::value& value) {
        std::string* text = is(key, "name")                 ? &el->name
                            : is(key, "automation_id")      ? &el->automation_id
                            : is(key, "control_type")       ? &el->control_type
                            : is(key, "class_name")         ? &el->class_name
                            : is(key, "framework_id")       ? &el->framework_id
                            : is(key, "localized_type")     ? &el->localized_control_type
                            : is(key, "help_text")          ? &el->help_text
                            : is(key, "accelerator_key")    ? &el->accelerator_key
                            : is(key, "access_key")         ? &el->access_key
                            : is(key, "aria_role")          ? &el->aria_role
                            : is(key, "value")              ? &el->value
                            : is(key, "legacy_description") ? &el->legacy_description
                            : is(key, "locators_note")      ? &el->locators_note
                                                            : nullptr;
        if (text) {
            *text = read_text(value, key, {}, where);
        } else if (is(key, "is_enabled")) {
            el->is_enabled = read_bool(value, key, true, where);
        } else if (is(key, "is_read_only")) {
            el->is_read_only = read_bool(value, key, false, where);
        } else if (is(key, "patterns")) {
            const json_type type = type_of(value);
            if (type != json_type::null) {
                if (type != json_type::object) fail(where, "\"patterns\" deve ser um objeto");
                // A fresh element's object is filled where it stands.
                if (el->patterns.is_object())
                    el->patterns.clear();
                else
                    el->patterns = Json::object();
                kept_members_into(el->patterns, value, 0);
            }
        } else if (is(key, "parents")) {
            el->parent_chain.clear();
            read_items(value, key, where,
                       [&](od::value& item) { el->parent_chain.push_back(read_parent(item, where)); });
        } else if (is(key, "locators")) {
            el->locators.clear();
            read_items(value, key, where, [&](od::value& item) {
                if (auto candidate = read_locator(item, where)) el->locators.push_back(std::move(*candidate));
            });
        } else if (key != "locator") {
            keeper.keep(key, value);
            return;
        }
        keeper.known(key);
    });
    return el;
}

bool is_click(ActionType type) {
    return type == ActionType::CLICK || type == ActionType::DOUBLE_CLICK || type == ActionType::RIGHT_CLICK;
}

// The members of an action the program knows; each action is read member
// by member, so the name is looked at once.
enum class ActionKey : unsigned {
    type,
    timestamp,
    window_title,
    window_locator,
    screenshot_path,
    x,
    y,
    rel_x,
    rel_y,
    window_rect,
    element,
    variable,
    text,
    field_note,
    keys,
    wait_seconds,
    app_title,
    process_name,
    focused_window,
    clipboard_content,
    clipboard_operation,
    send_screenshot,
    cover,
    other,
};

ActionKey action_key(std::string_view key) {
    using enum ActionKey;
    switch (key.size()) {
        case 1: return key[0] == 'x' ? x : key[0] == 'y' ? y : other;
        case 4: return is(key, "type") ? type : is(key, "text") ? text : is(key, "keys") ? keys : other;
        case 5: return is(key, "rel_x") ? rel_x : is(key, "rel_y") ? rel_y : is(key, "cover") ? cover : other;
        case 7: return is(key, "element") ? element : other;
        case 8: return is(key, "variable") ? variable : other;
        case 9: return is(key, "timestamp") ? timestamp : is(key, "app_title") ? app_title : other;
        case 10: return is(key, "field_note") ? field_note : other;
        case 11: return is(key, "window_rect") ? window_rect : other;
        case 12:
            return is(key, "window_title")   ? window_title
                   : is(key, "wait_seconds") ? wait_seconds
                   : is(key, "process_name") ? process_name
                                             : other;
        case 14: return is(key, "window_locator") ? window_locator : is(key, "focused_window") ? focused_window : other;
        case 15:
            return is(key, "screenshot_path") ? screenshot_path : is(key, "send_screenshot") ? send_screenshot : other;
        case 17: return is(key, "clipboard_content") ? clipboard_content : other;
        case 19: return is(key, "clipboard_operation") ? clipboard_operation : other;
        default: return other;
    }
}

constexpr unsigned bit(ActionKey key) {
    return 1u << static_cast<unsigned>(key);
}

// Whether the writer writes `key` for an action of `type`; the others are
// kept as they were.
bool written_for(ActionType action_type, ActionKey key) {
    using enum ActionKey;
    constexpr unsigned common = bit(type) | bit(timestamp) | bit(window_title) | bit(window_locator) |
                                bit(screenshot_path) | bit(send_screenshot) | bit(cover);
    unsigned own = 0;
    switch (action_type) {
        case ActionType::CLICK:
        case ActionType::DOUBLE_CLICK:
        case ActionType::RIGHT_CLICK:
            own = bit(x) | bit(y) | bit(rel_x) | bit(rel_y) | bit(window_rect) | bit(element);
            break;
        case ActionType::TYPE_TEXT: own = bit(variable) | bit(text) | bit(field_note); break;
        case ActionType::PRESS_KEYS: own = bit(keys); break;
        case ActionType::SCROLL: break;
        case ActionType::WAIT: own = bit(wait_seconds); break;
        case ActionType::APP_OPENED: own = bit(app_title) | bit(process_name); break;
        case ActionType::WINDOW_FOCUS: own = bit(focused_window); break;
        case ActionType::CLIPBOARD: own = bit(clipboard_content) | bit(clipboard_operation); break;
    }
    return key != other && ((common | own) & bit(key)) != 0;
}

// Reads one member into the action; members the action does not take are
// left alone. `title` receives the titles the writer repeats under other
// names.
void read_action_member(RecordedAction& action, ActionKey id, std::string_view key, od::value& value,
                        std::string& title, Where where) {
    const ActionType type = action.action_type;
    switch (id) {
        case ActionKey::type:
        case ActionKey::other: break;
        case ActionKey::timestamp: action.timestamp = read_number(value, key, 0.0, where); break;
        case ActionKey::x: action.x = read_int(value, key, where); break;
        case ActionKey::y: action.y = read_int(value, key, where); break;
        case ActionKey::rel_x:
            if (is_click(type)) action.rel_x = read_int(value, key, where);
            break;
        case ActionKey::rel_y:
            if (is_click(type)) action.rel_y = read_int(value, key, where);
            break;
        case ActionKey::window_rect:
            if (is_click(type) && type_of(value) != json_type::null) action.window_rect = read_rect(value, where);
            break;
        case ActionKey::window_title: action.window_title = read_text(value, key, {}, where); break;
        case ActionKey::window_locator:
            if (auto locator = read_text(value, key, {}, where); !locator.empty())
                action.set_window_locator(std::move(locator));
            break;
        case ActionKey::text: action.text = read_text(value, key, {}, where); break;
        case ActionKey::field_note:
            if (type == ActionType::TYPE_TEXT) action.field_note = read_text(value, key, {}, where);
            break;
        case ActionKey::keys: action.keys = read_text_list(value, key, where); break;
        case ActionKey::screenshot_path: action.screenshot_path = read_text(value, key, {}, where); break;
        case ActionKey::send_screenshot: action.send_screenshot = read_bool(value, key, true, where); break;
        case ActionKey::cover: action.cover = read_cover(value, where); break;
        case ActionKey::wait_seconds: action.wait_seconds = read_number(value, key, 2.0, where); break;
        case ActionKey::element:
            if (is_click(type) && type_of(value) != json_type::null) action.set_element(read_element(value, where));
            break;
        case ActionKey::variable:
            action.is_variable = true;
            action.variable_name = read_text(value, key, {}, where);
            break;
        case ActionKey::app_title:
            if (type == ActionType::APP_OPENED) title = read_text(value, key, {}, where);
            break;
        case ActionKey::focused_window:
            if (type == ActionType::WINDOW_FOCUS) title = read_text(value, key, {}, where);
            break;
        case ActionKey::process_name:
            if (type == ActionType::APP_OPENED) action.text = read_text(value, key, {}, where);
            break;
        case ActionKey::clipboard_content:
            if (type == ActionType::CLIPBOARD) action.text = read_text(value, key, {}, where);
            break;
        case ActionKey::clipboard_operation:
            if (type == ActionType::CLIPBOARD) action.keys = {read_text(value, key, "copy", where)};
            break;
    }
}

// A value that is kept and also read, from its own text.
template <class Read>
void read_from_text(const Json& value, Read read) {
    thread_local od::parser parser;
    const simdjson::padded_string text("[" + value.dump() + "]");
    od::document document = take(parser.iterate(text));
    for (auto item : take(document.get_array())) {
        od::value v = take(std::move(item));
        read(v);
        return;
    }
}

ActionPtr read_action(od::value& v, std::size_t index) {
    const Where where{"ação", index + 1};
    if (type_of(v) != json_type::object) fail(where, "não é um objeto");
    od::object object = take(v.get_object());

    // The type first, wherever it stands: it says which members are known.
    od::value type_value;
    if (const auto error = object.find_field_unordered("type").get(type_value); error != simdjson::SUCCESS) {
        if (error == simdjson::NO_SUCH_FIELD) fail(where, "falta a chave \"type\"");
        invalid_json(error);
    }
    if (type_of(type_value) != json_type::string)
        fail(where, std::string(raw_text(type_value)) + " não é um tipo de ação");
    const std::string_view type_text = take(type_value.get_string());
    const auto type = action_type_from_value(type_text);
    if (!type) fail(where, Json(type_text).dump() + " não é um tipo de ação");
    take(object.reset());

    auto action = std::make_shared<RecordedAction>(*type, 0.0);
    Keeper keeper(action->kept_members);
    std::string title;
    for_each_member(object, [&](std::string_view key, od::value& value) {
        const ActionKey id = action_key(key);
        if (written_for(*type, id)) {
            read_action_member(*action, id, key, value, title, where);
            keeper.known(key);
        } else {
            keeper.keep(key, value);
            // Read as well when the action takes it (a scroll's direction).
            if (id != ActionKey::other)
                read_from_text(action->kept_members.back().value,
                               [&](od::value& copy) { read_action_member(*action, id, key, copy, title, where); });
        }
    });
    if (action->window_title.empty()) action->window_title = std::move(title);
    return action;
}

VariableBinding read_variable(od::value& v, std::size_t index) {
    const Where where{"variável", index + 1};
    if (type_of(v) != json_type::object) fail(where, "não é um objeto");
    od::object object = take(v.get_object());
    VariableBinding binding;
    bool has_name = false;
    std::optional<std::string> label;
    Keeper keeper(binding.kept_members);
    for_each_member(object, [&](std::string_view key, od::value& value) {
        if (is(key, "name")) {
            has_name = type_of(value) != json_type::null;
            binding.name = read_text(value, key, {}, where);
        } else if (is(key, "label")) {
            if (type_of(value) != json_type::null) label = read_text(value, key, {}, where);
        } else if (is(key, "type")) {
            binding.var_type = read_text(value, key, "config", where);
        } else {
            keeper.keep(key, value);
            return;
        }
        keeper.known(key);
    });
    if (!has_name) fail(where, "falta a chave \"name\"");
    binding.label = label ? std::move(*label) : binding.name;
    return binding;
}

// The list of a document member; null is no list.
template <class Each>
void read_list(od::value& v, std::string_view key, Each each) {
    const json_type type = type_of(v);
    if (type == json_type::null) return;  // a missing list
    if (type != json_type::array) fail({}, key_name(key) + " deve ser uma lista");
    std::size_t i = 0;
    for (auto item : take(v.get_array())) {
        od::value value = take(std::move(item));
        each(value, i++);
    }
}

}  // namespace

namespace {

Recording read_document(simdjson::padded_string_view text) {
    od::parser parser;
    od::document document = take(parser.iterate(text));
    od::json_type root_type;
    if (const auto error = document.type().get(root_type); error != simdjson::SUCCESS) invalid_json(error);
    if (root_type != json_type::object) fail({}, "o documento não é um objeto JSON");
    od::object root = take(document.get_object());

    Recording recording;
    recording.name = "Importada";
    Keeper keeper(recording.kept_members);
    for_each_member(root, [&](std::string_view key, od::value& value) {
        if (is(key, "name")) {
            recording.name = read_text(value, key, "Importada", {});
        } else if (is(key, "description")) {
            recording.description = read_text(value, key, {}, {});
        } else if (is(key, "actions")) {
            read_list(value, key, [&](od::value& item, std::size_t i) { recording.add_action(read_action(item, i)); });
        } else if (is(key, "variables")) {
            read_list(value, key,
                      [&](od::value& item, std::size_t i) { recording.variables.push_back(read_variable(item, i)); });
        } else {
            keeper.keep(key, value);
            return;
        }
        keeper.known(key);
    });
    if (document.current_location().error() != simdjson::OUT_OF_BOUNDS) invalid_json(simdjson::TRAILING_CONTENT);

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

}  // namespace

Recording recording_from_json(std::string_view text) {
    // The text with the padding the parser reads past its end.
    std::string buffer;
    buffer.reserve(text.size() + simdjson::SIMDJSON_PADDING);
    buffer.assign(text);
    buffer.append(simdjson::SIMDJSON_PADDING, '\0');
    return read_document(simdjson::padded_string_view(buffer.data(), text.size(), buffer.size()));
}

Recording recording_from_json(const std::string& text) {
    // Room the string already holds past its end serves as the padding;
    // the parser reads but never uses those bytes.
    if (text.capacity() - text.size() >= simdjson::SIMDJSON_PADDING)
        return read_document(simdjson::padded_string_view(text.data(), text.size(), text.capacity()));
    return recording_from_json(std::string_view(text));
}

Recording recording_from_dict(const Json& document) {
    return recording_from_json(document.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace ombrix
