#include "recorder/locators.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <utility>

#include "recorder/window_info.h"
#include "utils/utf8.h"

namespace ombrix {
namespace {

bool blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

// The longest piece of `value` between quotes and " > ", trimmed.
std::string longest_clean_piece(std::string_view value) {
    std::string best;
    std::string piece;
    const auto close = [&] {
        std::string trimmed(utf8_trim(piece));
        if (trimmed.size() > best.size()) best = std::move(trimmed);
        piece.clear();
    };
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '"' || value[i] == '\'') {
            close();
        } else if (value.substr(i, 3) == " > ") {
            close();
            i += 2;
        } else {
            piece += value[i];
        }
    }
    close();
    return best;
}

bool is_guid(std::string_view id) {
    if (id.size() == 38 && id.front() == '{' && id.back() == '}') id = id.substr(1, 36);
    if (id.size() != 36) return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? id[i] != '-' : !std::isxdigit(static_cast<unsigned char>(id[i]))) return false;
    }
    return true;
}

// Whether a found element is the clicked one: the same runtime id where
// both have one, else the same rectangle and control type.
struct Identity {
    std::string runtime_id;
    std::optional<ScreenRect> rect;
    std::string control_type;

    bool is(const FoundElement& found) const {
        if (!runtime_id.empty() && !found.runtime_id.empty()) return found.runtime_id == runtime_id;
        return rect && found.rect && *rect == *found.rect && found.control_type == control_type;
    }
    // The same for a live element, read no further than needed.
    bool is(UiElement& element) const {
        if (!runtime_id.empty()) {
            const std::string id = element.runtime_id();
            if (!id.empty()) return id == runtime_id;
        }
        return rect && element.control_type_name() == control_type &&
               rect_of(element.property(Property::BoundingRectangle)) == rect;
    }
};

Identity identity_of(UiElement& element) {
    Identity identity;
    identity.runtime_id = element.runtime_id();
    identity.rect = rect_of(element.property(Property::BoundingRectangle));
    identity.control_type = element.control_type_name();
    return identity;
}

class Verifier {
public:
    Verifier(Accessibility& accessibility, const LocatorLimits& limits, LocatorResult& result)
        : _accessibility(accessibility), _result(result), _enough(limits.enough) {
        _bounds.max_depth = limits.max_depth;
        _bounds.nodes_left = limits.max_nodes;
        _bounds.max_children = limits.big_container;
        const auto from =
            limits.since == std::chrono::steady_clock::time_point{} ? std::chrono::steady_clock::now() : limits.since;
        _bounds.deadline = from + limits.time;
        _bounds.pause_point = limits.pause_point;
    }

    // False once the checks must stop: enough verified, or the time, the
    // node budget or the window ran out.
    bool going() const { return !_stopped && verified() < _enough; }
    std::size_t verified() const {
        return static_cast<std::size_t>(std::count_if(_result.candidates.begin(), _result.candidates.end(),
                                                      [](const auto& c) { return c.verified(); }));
    }

    // Searches `root`; nothing when the search could not finish, which
    // stops every check after it.
    std::optional<std::vector<FoundElement>> search(UiElement& root, const ElementQuery& query) {
        if (_stopped) return std::nullopt;
        ++_result.searches;
        try {
            return _accessibility.find_all(root, query, _bounds);
        } catch (const ContainerTooBig& big) {
            _big_container = big.runtime_id;
            _met_big_container = true;
            stop("o tempo ou o limite de elementos da verificação acabou");
        } catch (const SearchIncomplete&) {
            stop("o tempo ou o limite de elementos da verificação acabou");
        } catch (const std::exception&) {
            stop("a janela não respondeu ou fechou antes da verificação");
        }
        return std::nullopt;
    }

    // Records a candidate with what its search found.
    void record(std::string locator, const std::optional<std::vector<FoundElement>>& found, const Identity& target) {
        LocatorCandidate candidate{std::move(locator), std::nullopt};
        if (found) {
            if (found->size() != 1)
                candidate.matches = static_cast<int>(found->size());
            else if (target.is(found->front()))
                candidate.matches = 1;
            // one element, but another one: not verified
        }
        add(std::move(candidate));
    }

    // A candidate listed already keeps its place; a check that verifies
    // it later says so there.
    void add(LocatorCandidate candidate) {
        for (auto& known : _result.candidates) {
            if (known.locator != candidate.locator) continue;
            if (!known.verified() && candidate.verified()) known.matches = candidate.matches;
            return;
        }
        _result.candidates.push_back(std::move(candidate));
    }

    void stop(std::string why) {
        if (!_stopped) _result.note = std::move(why);
        _stopped = true;
    }

    // The bounds of every check, for walks that are not searches.
    SearchBounds& bounds() { return _bounds; }
    // Goes on after a search stopped at a container too big to list: the
    // bounds still hold, and what the walks find tells why, if anything.
    void resume() {
        _stopped = false;
        _result.note.clear();
    }

    // Whether a search stopped at a container too big to list, and that
    // container's runtime id (empty where the platform has none).
    bool met_big_container() const { return _met_big_container; }
    const std::string& big_container() const { return _big_container; }

    // A search that leaves out what lies below `container`, which a
    // locator's first match cannot be when the container precedes it.
    std::optional<std::vector<FoundElement>> search_around(UiElement& root, const ElementQuery& query,
                                                           const Identity& container) {
        _bounds.skip_below = [&container](UiElement& element) { return container.is(element); };
        auto found = search(root, query);
        _bounds.skip_below = nullptr;
        return found;
    }

private:
    Accessibility& _accessibility;
    LocatorResult& _result;
    SearchBounds _bounds;
    std::size_t _enough;
    bool _stopped = false;
    bool _met_big_container = false;
    std::string _big_container;
};

// The element and its ancestors below the window, each with its index in
// its parent: levels[0] is the element. Nothing when the way up does not
// reach the window.
struct Level {
    std::unique_ptr<UiElement> element;  // null for the clicked element itself
    int index = 0;
};

std::optional<std::vector<Level>> levels_below(UiElement& element, const Identity& window, SearchBounds& bounds) {
    std::vector<Level> levels;
    levels.push_back({nullptr, 0});
    UiElement* current = &element;
    for (int depth = 0; depth < 64; ++depth) {
        auto place = current->place(bounds);
        if (!place || !place->parent) return std::nullopt;
        levels.back().index = place->index;
        if (window.is(*place->parent)) return levels;
        levels.push_back({std::move(place->parent), 0});
        current = levels.back().element.get();
    }
    return std::nullopt;
}

// "path:2|1|5" for the indices of levels[from - 1] down to levels[0].
std::string path_locator(const std::vector<Level>& levels, std::size_t from) {
    std::string out = "path:";
    for (std::size_t level = from; level-- > 0;) {
        out += std::to_string(levels[level].index + 1);
        if (level > 0) out += '|';
    }
    return out;
}

// What walking levels[from - 1] .. levels[0]'s indices down from `root`
// lands on: 1 when it is the clicked element, 0 when the path leads
// nowhere, nothing when it lands on another element.
std::optional<int> walk_path(UiElement& root, const std::vector<Level>& levels, std::size_t from,
                             const Identity& target, SearchBounds& bounds) {
    std::unique_ptr<UiElement> current;
    for (std::size_t level = from; level-- > 0;) {
        auto next = (current ? *current : root).child_at(levels[level].index, bounds);
        if (!next) return 0;
        current = std::move(next);
    }
    if (current && target.is(*current)) return 1;
    return std::nullopt;
}

std::string join_and(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) out += " and ";
        out += part;
    }
    return out;
}

// The query that names an element by itself: its AutomationId where that
// is stable, else its name and control type.
ElementQuery own_query(UiElement& element, const std::string& window_title) {
    const std::string id = text_of(element.property(Property::AutomationId));
    if (!id.empty() && !looks_generated_id(id, window_title)) {
        ElementQuery query;
        query.automation_id = id;
        return query;
    }
    return element_query(text_of(element.property(Property::Name)), element.control_type_name(), {}, false);
}

// Locators by place for an element whose search stopped at a container
// with too many children (`container`, a runtime id): a path below the
// nearest of that container and its ancestors that its own locator finds
// first, where the container is the element or holds it, and the path
// from the window. Both are walked; the window's path goes first,
// as the cheaper one, and is ranked second, as the more fragile one.
void position_locators(Verifier& verifier, UiElement& element, UiElement& window, const Identity& window_identity,
                       const Identity& target, const std::string& container, const std::string& window_title) {
    SearchBounds& bounds = verifier.bounds();
    std::optional<LocatorCandidate> from_window;
    std::optional<LocatorCandidate> chained;
    try {
        const auto levels = levels_below(element, window_identity, bounds);
        if (!levels) {
            verifier.stop("o caminho do elemento até a janela não pôde ser lido");
            return;
        }
        from_window = LocatorCandidate{path_locator(*levels, levels->size()),
                                       walk_path(window, *levels, levels->size(), target, bounds)};
        // The container's level: 0 is the element itself.
        std::size_t first = levels->size();
        for (std::size_t level = 0; !container.empty() && level < levels->size(); ++level) {
            UiElement& holder = level == 0 ? element : *(*levels)[level].element;
            if (holder.runtime_id() == container) {
                first = level;
                break;
            }
        }
        for (std::size_t level = first; level < levels->size(); ++level) {
            UiElement& holder = level == 0 ? element : *(*levels)[level].element;
            const ElementQuery query = own_query(holder, window_title);
            if (query == ElementQuery{}) continue;
            const Identity holder_identity = identity_of(holder);
            const auto found = verifier.search_around(window, query, holder_identity);
            if (!found) break;
            if (found->size() != 1 || !holder_identity.is(found->front())) continue;
            if (level == 0) {
                chained = LocatorCandidate{locator_text(query), 1};
            } else {
                chained = LocatorCandidate{locator_text(query) + " > " + path_locator(*levels, level),
                                           walk_path(*found->front().element, *levels, level, target, bounds)};
            }
            break;
        }
    } catch (const SearchIncomplete&) {
        verifier.stop("o tempo ou o limite de elementos da verificação acabou");
    } catch (const std::exception&) {
        verifier.stop("a janela não respondeu ou fechou antes da verificação");
    }
    if (chained) verifier.add(std::move(*chained));
    if (from_window) verifier.add(std::move(*from_window));
}

}  // namespace

std::string locator_value(std::string_view value) {
    const bool needs_quotes = std::any_of(value.begin(), value.end(), [](unsigned char c) {
        return std::isspace(c) || c == ':' || c == '(' || c == ')' || c == '>';
    });
    if (!needs_quotes) return std::string(value);
    return "\"" + std::string(value) + "\"";
}

std::string short_control_type(std::string_view control_type) {
    constexpr std::string_view suffix = "Control";
    if (control_type.size() > suffix.size() && control_type.substr(control_type.size() - suffix.size()) == suffix)
        control_type.remove_suffix(suffix.size());
    return std::string(control_type);
}

bool looks_generated_id(std::string_view automation_id, std::string_view window_title) {
    if (automation_id.empty()) return false;
    if (std::all_of(automation_id.begin(), automation_id.end(), [](unsigned char c) { return std::isdigit(c); }))
        return true;
    if (is_guid(automation_id)) return true;
    const std::string_view title = utf8_trim(window_title);
    return !title.empty() && automation_id.find(title) != std::string_view::npos;
}

std::string locator_text(const ElementQuery& query) {
    std::vector<std::string> parts;
    if (!query.automation_id.empty()) parts.push_back("id:" + locator_value(query.automation_id));
    if (!query.name.empty()) parts.push_back("name:" + locator_value(query.name));
    if (!query.name_part.empty()) parts.push_back("subname:" + locator_value(query.name_part));
    if (!query.control_type.empty()) parts.push_back("type:" + short_control_type(query.control_type));
    if (!query.class_name.empty()) parts.push_back("class:" + locator_value(query.class_name));
    return join_and(parts);
}

ElementQuery element_query(const std::string& name, const std::string& control_type, const std::string& class_name,
                           bool with_class) {
    ElementQuery query;
    if (!blank(name)) {
        const bool expressible = name.find_first_of("\"'") == std::string::npos &&
                                 name.find(" > ") == std::string::npos && utf8_trim(name) == name;
        if (expressible)
            query.name = name;
        else
            query.name_part = longest_clean_piece(name);
    }
    query.control_type = control_type;
    if (query.name.empty() && query.name_part.empty() && query.control_type.empty()) return {};
    if (with_class) query.class_name = class_name;
    return query;
}

LocatorResult find_locators(Accessibility& accessibility, UiElement& element, const ElementInfo& info,
                            const std::string& window_title, const LocatorLimits& limits) {
    LocatorResult result;
    Verifier verifier(accessibility, limits, result);
    const bool usable_id = !info.automation_id.empty() && !looks_generated_id(info.automation_id, window_title);
    ElementQuery id_query;
    id_query.automation_id = info.automation_id;
    const ElementQuery base = element_query(info.name, info.control_type, info.class_name, false);
    const bool has_base = !base.control_type.empty() || !base.name.empty() || !base.name_part.empty();

    std::unique_ptr<UiElement> window;
    // The inspection has read the rectangle and the type already.
    Identity target{{}, info.bounding_rect, info.control_type};
    try {
        target.runtime_id = element.runtime_id();
        window = accessibility.top_level_window(element);
    } catch (const std::exception&) {
    }
    if (!window) {
        verifier.stop("a janela do elemento não foi encontrada");
        // Unchecked, but kept: the script may still use them.
        if (usable_id) verifier.add({locator_text(id_query), std::nullopt});
        if (has_base) verifier.add({locator_text(base), std::nullopt});
        return result;
    }

    Identity window_identity;
    try {
        window_identity = identity_of(*window);
    } catch (const std::exception&) {
        verifier.stop("a janela não respondeu ou fechou antes da verificação");
    }

    // 1. The AutomationId.
    if (usable_id) verifier.record(locator_text(id_query), verifier.search(*window, id_query), target);

    // 2. Name and control type, with the class when that alone settles it.
    std::optional<std::vector<FoundElement>> base_found;
    if (has_base && verifier.going()) {
        base_found = verifier.search(*window, base);
        verifier.record(locator_text(base), base_found, target);
        if (verifier.going() && base_found && base_found->size() > 1 && !info.class_name.empty()) {
            const ElementQuery with_class = element_query(info.name, info.control_type, info.class_name, true);
            verifier.record(locator_text(with_class), verifier.search(*window, with_class), target);
        }
    } else if (has_base) {
        verifier.add({locator_text(base), std::nullopt});
    }

    // 3. Under the nearest ancestor that a locator of its own finds alone.
    if (has_base && verifier.going()) {
        try {
            std::unique_ptr<UiElement> ancestor = element.parent();
            for (int level = 0; ancestor && level < limits.max_depth && verifier.going(); ++level) {
                const Identity ancestor_identity = identity_of(*ancestor);
                FoundElement as_found{ancestor_identity.runtime_id, ancestor_identity.rect,
                                      ancestor_identity.control_type, nullptr};
                if (window_identity.is(as_found)) break;
                const std::string id = text_of(ancestor->property(Property::AutomationId));
                ElementQuery query;
                if (!id.empty() && !looks_generated_id(id, window_title))
                    query.automation_id = id;
                else
                    query = element_query(text_of(ancestor->property(Property::Name)), ancestor_identity.control_type,
                                          {}, false);
                if (!query.automation_id.empty() || !query.name.empty() || !query.name_part.empty()) {
                    auto found = verifier.search(*window, query);
                    if (found && found->size() == 1 && ancestor_identity.is(found->front())) {
                        auto under = verifier.search(*found->front().element, base);
                        verifier.record(locator_text(query) + " > " + locator_text(base), under, target);
                        break;
                    }
                }
                ancestor = ancestor->parent();
            }
        } catch (const std::exception&) {
            verifier.stop("a janela não respondeu ou fechou antes da verificação");
        }
    }

    // 4. The element's place among the ones its own locator finds.
    if (has_base && verifier.going() && base_found) {
        for (std::size_t i = 0; i < base_found->size(); ++i) {
            if (!target.is((*base_found)[i])) continue;
            if (base_found->size() > 1) verifier.add({locator_text(base) + " and index:" + std::to_string(i + 1), 1});
            break;
        }
    }

    // 5. Nothing verified because a search met a list, table or tree too
    // big to list (the element's own, or one elsewhere in the window): the
    // element's place, walked.
    if (verifier.verified() == 0 && verifier.met_big_container()) {
        verifier.resume();
        position_locators(verifier, element, *window, window_identity, target, verifier.big_container(), window_title);
    }

    if (verifier.verified() > 0)
        result.note.clear();
    else if (result.note.empty())
        result.note = "nenhum localizador encontra só este elemento na janela";
    return result;
}

std::vector<WindowFacts> window_facts(const WindowSystem& system) {
    std::vector<WindowFacts> facts;
    for (const auto& [handle, title] : get_visible_windows(system)) {
        WindowFacts window;
        window.handle = handle;
        window.title = title;
        window.executable = get_window_process_name(system, handle);
        window.class_name = system.window_class(handle);
        facts.push_back(std::move(window));
    }
    return facts;
}

std::string window_locator(const std::vector<WindowFacts>& windows, WindowHandle target) {
    const auto it = std::find_if(windows.begin(), windows.end(), [&](const auto& w) { return w.handle == target; });
    if (it == windows.end() || it->executable.empty()) return {};
    const WindowFacts& window = *it;
    const std::string executable = "executable:" + locator_value(window.executable);

    std::string stable_part;
    for (const std::string_view separator : {" - ", " \u2014 ", " | "}) {
        const auto at = window.title.rfind(separator);
        if (at == std::string::npos) continue;
        std::string tail(utf8_trim(std::string_view(window.title).substr(at + separator.size())));
        if (!tail.empty() && tail.find_first_of("\"'") == std::string::npos) stable_part = std::move(tail);
        break;
    }
    const auto unique = [&](const std::function<bool(const WindowFacts&)>& matches) {
        return std::count_if(windows.begin(), windows.end(), [&](const WindowFacts& w) {
                   return w.executable == window.executable && matches(w);
               }) == 1;
    };
    if (unique([](const WindowFacts&) { return true; })) return executable;
    if (!window.class_name.empty() && window.class_name.find_first_of("\"'") == std::string::npos &&
        unique([&](const WindowFacts& w) { return w.class_name == window.class_name; }))
        return executable + " and class:" + locator_value(window.class_name);
    if (!stable_part.empty() &&
        unique([&](const WindowFacts& w) { return w.title.find(stable_part) != std::string::npos; }))
        return executable + " and subname:" + locator_value(stable_part);
    if (!window.title.empty() && window.title.find_first_of("\"'") == std::string::npos &&
        window.title.find(" > ") == std::string::npos &&
        unique([&](const WindowFacts& w) { return w.title == window.title; }))
        return executable + " and name:" + locator_value(window.title);
    return {};
}

}  // namespace ombrix
