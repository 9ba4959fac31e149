#include "platform/x11/atspi_accessibility.h"

#include <unistd.h>

#include <atspi/atspi.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <optional>
#include <utility>

namespace ombrix::x11 {
namespace {

// A text field's value is its text; a document-sized one is cut here.
constexpr std::size_t VALUE_LIMIT = 100000;

// AT-SPI roles as UI Automation control types. Roles without a close
// counterpart are CustomControl; the application node counts as the
// desktop, which is where UI Automation's walk from a top-level window ends.
std::string role_table(AtspiRole role) {
    switch (role) {
        case ATSPI_ROLE_PUSH_BUTTON:
        case ATSPI_ROLE_TOGGLE_BUTTON:
        case ATSPI_ROLE_PUSH_BUTTON_MENU: return "ButtonControl";
        case ATSPI_ROLE_TEXT:
        case ATSPI_ROLE_ENTRY:
        case ATSPI_ROLE_PASSWORD_TEXT:
        case ATSPI_ROLE_EDITBAR: return "EditControl";
        case ATSPI_ROLE_CHECK_BOX: return "CheckBoxControl";
        case ATSPI_ROLE_RADIO_BUTTON: return "RadioButtonControl";
        case ATSPI_ROLE_COMBO_BOX: return "ComboBoxControl";
        case ATSPI_ROLE_LIST:
        case ATSPI_ROLE_LIST_BOX: return "ListControl";
        case ATSPI_ROLE_LIST_ITEM: return "ListItemControl";
        case ATSPI_ROLE_MENU: return "MenuControl";
        case ATSPI_ROLE_MENU_BAR: return "MenuBarControl";
        case ATSPI_ROLE_MENU_ITEM:
        case ATSPI_ROLE_CHECK_MENU_ITEM:
        case ATSPI_ROLE_RADIO_MENU_ITEM:
        case ATSPI_ROLE_TEAROFF_MENU_ITEM: return "MenuItemControl";
        case ATSPI_ROLE_PAGE_TAB: return "TabItemControl";
        case ATSPI_ROLE_PAGE_TAB_LIST: return "TabControl";
        case ATSPI_ROLE_TREE:
        case ATSPI_ROLE_TREE_TABLE: return "TreeControl";
        case ATSPI_ROLE_TREE_ITEM: return "TreeItemControl";
        case ATSPI_ROLE_LABEL:
        case ATSPI_ROLE_STATIC:
        case ATSPI_ROLE_CAPTION:
        case ATSPI_ROLE_HEADING:
        case ATSPI_ROLE_PARAGRAPH: return "TextControl";
        case ATSPI_ROLE_FRAME:
        case ATSPI_ROLE_DIALOG:
        case ATSPI_ROLE_WINDOW:
        case ATSPI_ROLE_ALERT:
        case ATSPI_ROLE_FILE_CHOOSER:
        case ATSPI_ROLE_COLOR_CHOOSER:
        case ATSPI_ROLE_FONT_CHOOSER: return "WindowControl";
        case ATSPI_ROLE_FILLER:
        case ATSPI_ROLE_PANEL:
        case ATSPI_ROLE_VIEWPORT:
        case ATSPI_ROLE_SCROLL_PANE:
        case ATSPI_ROLE_LAYERED_PANE:
        case ATSPI_ROLE_ROOT_PANE:
        case ATSPI_ROLE_SPLIT_PANE:
        case ATSPI_ROLE_GLASS_PANE:
        case ATSPI_ROLE_OPTION_PANE:
        case ATSPI_ROLE_INTERNAL_FRAME: return "PaneControl";
        case ATSPI_ROLE_DESKTOP_FRAME:
        case ATSPI_ROLE_APPLICATION: return "DesktopControl";
        case ATSPI_ROLE_SCROLL_BAR: return "ScrollBarControl";
        case ATSPI_ROLE_SLIDER: return "SliderControl";
        case ATSPI_ROLE_SPIN_BUTTON: return "SpinnerControl";
        case ATSPI_ROLE_PROGRESS_BAR: return "ProgressBarControl";
        case ATSPI_ROLE_STATUS_BAR: return "StatusBarControl";
        case ATSPI_ROLE_TOOL_BAR: return "ToolBarControl";
        case ATSPI_ROLE_TOOL_TIP: return "ToolTipControl";
        case ATSPI_ROLE_TABLE: return "TableControl";
        case ATSPI_ROLE_TABLE_CELL: return "DataItemControl";
        case ATSPI_ROLE_TABLE_ROW: return "DataItemControl";
        case ATSPI_ROLE_COLUMN_HEADER:
        case ATSPI_ROLE_ROW_HEADER:
        case ATSPI_ROLE_TABLE_COLUMN_HEADER:
        case ATSPI_ROLE_TABLE_ROW_HEADER: return "HeaderItemControl";
        case ATSPI_ROLE_HEADER:
        case ATSPI_ROLE_FOOTER: return "HeaderControl";
        case ATSPI_ROLE_IMAGE:
        case ATSPI_ROLE_ICON: return "ImageControl";
        case ATSPI_ROLE_LINK: return "HyperlinkControl";
        case ATSPI_ROLE_SEPARATOR: return "SeparatorControl";
        case ATSPI_ROLE_DOCUMENT_FRAME:
        case ATSPI_ROLE_DOCUMENT_WEB:
        case ATSPI_ROLE_DOCUMENT_TEXT:
        case ATSPI_ROLE_DOCUMENT_EMAIL:
        case ATSPI_ROLE_DOCUMENT_PRESENTATION:
        case ATSPI_ROLE_DOCUMENT_SPREADSHEET: return "DocumentControl";
        case ATSPI_ROLE_GROUPING:
        case ATSPI_ROLE_SECTION:
        case ATSPI_ROLE_FORM:
        case ATSPI_ROLE_BLOCK_QUOTE: return "GroupControl";
        case ATSPI_ROLE_CALENDAR: return "CalendarControl";
        case ATSPI_ROLE_TITLE_BAR: return "TitleBarControl";
        case ATSPI_ROLE_INVALID: return "";
        default: return "CustomControl";
    }
}

// Owns one GObject reference.
template <class T>
struct GRef {
    T* ptr = nullptr;
    GRef() = default;
    explicit GRef(T* p) : ptr(p) {}
    GRef(GRef&& other) noexcept : ptr(std::exchange(other.ptr, nullptr)) {}
    GRef& operator=(GRef&& other) noexcept {
        std::swap(ptr, other.ptr);
        return *this;
    }
    ~GRef() {
        if (ptr) g_object_unref(ptr);
    }
    explicit operator bool() const { return ptr != nullptr; }
    T* get() const { return ptr; }
};

// Turns a GError into AccessibilityError.
void check(GError* error) {
    if (!error) return;
    std::string message = error->message ? error->message : "AT-SPI call failed";
    g_error_free(error);
    throw AccessibilityError(message);
}

std::string take_text(gchar* text, GError* error) {
    if (error) {
        g_free(text);
        check(error);
    }
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

template <class Call>
std::string text_of(AtspiAccessible* object, Call call) {
    GError* error = nullptr;
    gchar* text = call(object, &error);
    return take_text(text, error);
}

AtspiRole role_of(AtspiAccessible* object) {
    GError* error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(object, &error);
    check(error);
    return role;
}

std::optional<ScreenRect> extents_of(AtspiAccessible* object) {
    GRef<AtspiComponent> component(atspi_accessible_get_component_iface(object));
    if (!component) return std::nullopt;
    GError* error = nullptr;
    AtspiRect* rect = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, &error);
    check(error);
    if (!rect) return std::nullopt;
    const ScreenRect out{rect->x, rect->y, rect->x + rect->width, rect->y + rect->height};
    g_free(rect);
    return out;
}

class AtspiElement : public UiElement {
public:
    explicit AtspiElement(GRef<AtspiAccessible> object) : _object(std::move(object)) {}

    UiValue property(Property property) override {
        AtspiAccessible* o = _object.get();
        switch (property) {
            case Property::Name: return text_of(o, atspi_accessible_get_name);
            case Property::AutomationId: return text_of(o, atspi_accessible_get_accessible_id);
            case Property::ClassName: return _attribute("class");
            case Property::FrameworkId: return text_of(o, atspi_accessible_get_toolkit_name);
            case Property::LocalizedControlType: return text_of(o, atspi_accessible_get_localized_role_name);
            case Property::HelpText: return text_of(o, atspi_accessible_get_description);
            case Property::AccessKey: return _key_binding(0);
            case Property::AcceleratorKey: return _key_binding(2);
            case Property::AriaRole: return _attribute("xml-roles");
            case Property::AriaProperties: return UiValue{};
            case Property::ProcessId: {
                GError* error = nullptr;
                const guint pid = atspi_accessible_get_process_id(o, &error);
                check(error);
                return static_cast<long long>(pid);
            }
            case Property::IsEnabled: return _has(ATSPI_STATE_ENABLED);
            case Property::IsOffscreen: return !(_has(ATSPI_STATE_SHOWING) && _has(ATSPI_STATE_VISIBLE));
            case Property::BoundingRectangle: {
                const auto rect = extents_of(o);
                return rect ? UiValue(*rect) : UiValue{};
            }
            case Property::IsPassword: return _role() == ATSPI_ROLE_PASSWORD_TEXT;
        }
        return UiValue{};
    }

    std::string control_type_name() override { return role_table(_role()); }

    bool supports(Pattern pattern) override {
        const AtspiRole role = _role();
        switch (pattern) {
            case Pattern::Value:
                // Text fields: their text is the value.
                return _is_text_field(role) && _has_text();
            case Pattern::Toggle:
                return role == ATSPI_ROLE_CHECK_BOX || role == ATSPI_ROLE_TOGGLE_BUTTON ||
                       role == ATSPI_ROLE_CHECK_MENU_ITEM ||
                       (_has(ATSPI_STATE_CHECKABLE) && role != ATSPI_ROLE_RADIO_BUTTON &&
                        role != ATSPI_ROLE_RADIO_MENU_ITEM);
            case Pattern::ExpandCollapse: return _has(ATSPI_STATE_EXPANDABLE) || role == ATSPI_ROLE_TREE_ITEM;
            case Pattern::SelectionItem:
                return _has(ATSPI_STATE_SELECTABLE) || role == ATSPI_ROLE_RADIO_BUTTON ||
                       role == ATSPI_ROLE_RADIO_MENU_ITEM;
            case Pattern::RangeValue: {
                GRef<AtspiValue> value(atspi_accessible_get_value_iface(_object.get()));
                return static_cast<bool>(value);
            }
            case Pattern::Text: return _has_text();
            case Pattern::Invoke: return _has_invoke_action();
            case Pattern::LegacyIAccessible:
            case Pattern::Scroll:
            case Pattern::Window: return false;
        }
        return false;
    }

    UiValue pattern_field(PatternField field) override {
        switch (field) {
            case PatternField::ValueValue:
                if (_role() == ATSPI_ROLE_PASSWORD_TEXT) return UiValue{};  // never read a password
                return text_content(VALUE_LIMIT);
            case PatternField::ValueIsReadOnly: return !_has(ATSPI_STATE_EDITABLE);
            case PatternField::ToggleState:
                if (_has(ATSPI_STATE_INDETERMINATE)) return 2LL;
                return (_has(ATSPI_STATE_CHECKED) || _has(ATSPI_STATE_PRESSED)) ? 1LL : 0LL;
            case PatternField::ExpandCollapseState:
                if (!_has(ATSPI_STATE_EXPANDABLE)) return 3LL;  // a tree leaf
                return _has(ATSPI_STATE_EXPANDED) ? 1LL : 0LL;
            case PatternField::SelectionIsSelected:
                if (_role() == ATSPI_ROLE_RADIO_BUTTON || _role() == ATSPI_ROLE_RADIO_MENU_ITEM)
                    return _has(ATSPI_STATE_CHECKED);
                return _has(ATSPI_STATE_SELECTED);
            case PatternField::RangeValue: return _range(atspi_value_get_current_value);
            case PatternField::RangeMinimum: return _range(atspi_value_get_minimum_value);
            case PatternField::RangeMaximum: return _range(atspi_value_get_maximum_value);
            // AT-SPI has one step size; it stands for both changes.
            case PatternField::RangeSmallChange:
            case PatternField::RangeLargeChange: return _range(atspi_value_get_minimum_increment);
            default: return UiValue{};
        }
    }

    std::string text_content(std::size_t max_characters) override {
        GRef<AtspiText> text(atspi_accessible_get_text_iface(_object.get()));
        if (!text) return {};
        GError* error = nullptr;
        const gint count = atspi_text_get_character_count(text.get(), &error);
        check(error);
        const gint end = static_cast<gint>(std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)),
                                                                 std::min<std::size_t>(max_characters, INT_MAX)));
        if (end <= 0) return {};
        gchar* content = atspi_text_get_text(text.get(), 0, end, &error);
        return take_text(content, error);
    }

    std::unique_ptr<UiElement> parent() override {
        GError* error = nullptr;
        GRef<AtspiAccessible> parent(atspi_accessible_get_parent(_object.get(), &error));
        check(error);
        if (!parent) return nullptr;
        return std::make_unique<AtspiElement>(std::move(parent));
    }

    std::vector<std::unique_ptr<UiElement>> children() override {
        SearchBounds unbounded;
        return children(unbounded);
    }

    // A table that makes its rows on demand may list thousands; the time
    // bound is checked at each.
    std::vector<std::unique_ptr<UiElement>> children(SearchBounds& bounds) override {
        AtspiAccessible* o = _object.get();
        GError* error = nullptr;
        const gint count = atspi_accessible_get_child_count(o, &error);
        check(error);
        if (count > bounds.max_children) throw ContainerTooBig(runtime_id());
        std::vector<std::unique_ptr<UiElement>> found;
        found.reserve(static_cast<std::size_t>(std::max(count, 0)));
        for (gint i = 0; i < count; ++i) {
            bounds.check_time();
            GRef<AtspiAccessible> child(atspi_accessible_get_child_at_index(o, i, &error));
            if (error) {  // gone since the count: the others may still be there
                g_error_free(error);
                error = nullptr;
                continue;
            }
            if (child) found.push_back(std::make_unique<AtspiElement>(std::move(child)));
        }
        return found;
    }

    // One call: tables and lists index their rows themselves.
    std::unique_ptr<UiElement> child_at(int index, SearchBounds& bounds) override {
        bounds.check_time();
        if (index < 0) return nullptr;
        GError* error = nullptr;
        GRef<AtspiAccessible> child(atspi_accessible_get_child_at_index(_object.get(), index, &error));
        if (error) {  // past the end, or gone
            g_error_free(error);
            return nullptr;
        }
        if (!child) return nullptr;
        return std::make_unique<AtspiElement>(std::move(child));
    }

    // The index the element reports; a toolkit that reports none (GTK's
    // scroll bars say -1) is looked up among the parent's children.
    std::optional<TreePlace> place(SearchBounds& bounds) override {
        bounds.check_time();
        GError* error = nullptr;
        const gint index = atspi_accessible_get_index_in_parent(_object.get(), &error);
        check(error);
        if (index < 0) return UiElement::place(bounds);
        auto above = parent();
        if (!above) return std::nullopt;
        return TreePlace{std::move(above), index};
    }

    // The application's bus name and the object's path: unique while the
    // application runs.
    std::string runtime_id() override {
        const AtspiObject& object = _object.get()->parent;
        if (!object.app || !object.app->bus_name || !object.path) return {};
        return std::string(object.app->bus_name) + object.path;
    }

    AtspiAccessible* object() const { return _object.get(); }

private:
    AtspiRole _role() {
        if (!_cached_role) _cached_role = role_of(_object.get());
        return *_cached_role;
    }

    bool _has(AtspiStateType state) {
        if (!_states) _states.ptr = atspi_accessible_get_state_set(_object.get());
        if (!_states) throw AccessibilityError("no state set");
        return atspi_state_set_contains(_states.get(), state);
    }

    static bool _is_text_field(AtspiRole role) {
        return role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_ENTRY || role == ATSPI_ROLE_PASSWORD_TEXT ||
               role == ATSPI_ROLE_SPIN_BUTTON || role == ATSPI_ROLE_EDITBAR || role == ATSPI_ROLE_COMBO_BOX;
    }

    bool _has_text() {
        GRef<AtspiText> text(atspi_accessible_get_text_iface(_object.get()));
        return static_cast<bool>(text);
    }

    bool _has_invoke_action() {
        GRef<AtspiAction> action(atspi_accessible_get_action_iface(_object.get()));
        if (!action) return false;
        GError* error = nullptr;
        const gint count = atspi_action_get_n_actions(action.get(), &error);
        check(error);
        for (gint i = 0; i < count; ++i) {
            const std::string name = take_text(atspi_action_get_action_name(action.get(), i, &error), error);
            if (name == "click" || name == "press" || name == "activate") return true;
        }
        return false;
    }

    // AT-SPI writes an action's keys as "mnemonic;sequence;shortcut".
    UiValue _key_binding(int part) {
        GRef<AtspiAction> action(atspi_accessible_get_action_iface(_object.get()));
        if (!action) return UiValue{};
        GError* error = nullptr;
        if (atspi_action_get_n_actions(action.get(), &error) <= 0) {
            check(error);
            return UiValue{};
        }
        const std::string binding = take_text(atspi_action_get_key_binding(action.get(), 0, &error), error);
        std::size_t start = 0;
        for (int i = 0; i < part; ++i) {
            start = binding.find(';', start);
            if (start == std::string::npos) return UiValue{};
            ++start;
        }
        const std::string value = binding.substr(start, binding.find(';', start) - start);
        return value.empty() ? UiValue{} : UiValue(value);
    }

    UiValue _attribute(const char* key) {
        GError* error = nullptr;
        GHashTable* attributes = atspi_accessible_get_attributes(_object.get(), &error);
        check(error);
        if (!attributes) return UiValue{};
        const auto* value = static_cast<const gchar*>(g_hash_table_lookup(attributes, key));
        UiValue result = value && *value ? UiValue(std::string(value)) : UiValue{};
        g_hash_table_unref(attributes);
        return result;
    }

    template <class Read>
    UiValue _range(Read read) {
        GRef<AtspiValue> value(atspi_accessible_get_value_iface(_object.get()));
        if (!value) return UiValue{};
        GError* error = nullptr;
        const gdouble number = read(value.get(), &error);
        check(error);
        return static_cast<double>(number);
    }

    GRef<AtspiAccessible> _object;
    GRef<AtspiStateSet> _states;
    std::optional<AtspiRole> _cached_role;
};

GRef<AtspiAccessible> child_at(AtspiAccessible* parent, gint index) {
    GError* error = nullptr;
    GRef<AtspiAccessible> child(atspi_accessible_get_child_at_index(parent, index, &error));
    if (error) g_error_free(error);
    return child;
}

gint child_count(AtspiAccessible* parent) {
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(parent, &error);
    if (error) {
        g_error_free(error);
        return 0;
    }
    return count;
}

bool has_state(AtspiAccessible* object, AtspiStateType state) {
    GRef<AtspiStateSet> states(atspi_accessible_get_state_set(object));
    return states && atspi_state_set_contains(states.get(), state);
}

// Drains the default main context, where libatspi keeps its bus messages
// and with them the updates of its cache; nobody runs a loop on it here.
// (Turning the cache off instead deadlocks libdbus: its event handlers then
// make calls of their own while dispatching.)
void drain_atspi_messages() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

// The first showing element below `root` (itself included) that has the
// keyboard focus, depth first, looking at no more than `budget` elements.
GRef<AtspiAccessible> find_focused(AtspiAccessible* root, int& budget) {
    if (--budget < 0) return {};
    GRef<AtspiStateSet> states(atspi_accessible_get_state_set(root));
    if (!states || !atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING)) return {};
    if (atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED)) {
        g_object_ref(root);
        return GRef<AtspiAccessible>(root);
    }
    // Tables and lists that make their rows on demand have no field inside.
    if (atspi_state_set_contains(states.get(), ATSPI_STATE_MANAGES_DESCENDANTS)) return {};
    for (gint i = 0, count = child_count(root); i < count && budget > 0; ++i) {
        GRef<AtspiAccessible> child = child_at(root, i);
        if (!child) continue;
        if (auto found = find_focused(child.get(), budget)) return found;
    }
    return {};
}

}  // namespace

std::string control_type_for_role(int role) {
    return role_table(static_cast<AtspiRole>(role));
}

AtspiAccessibility::AtspiAccessibility() {
    if (atspi_init() > 1) throw AccessibilityError("AT-SPI não pôde ser iniciado");
    // A hung application must not hold the inspection for D-Bus's default
    // 25 seconds.
    atspi_set_timeout(1500, 5000);
}

namespace {

// The application's process; 0 when it cannot be told.
std::uint32_t application_process(AtspiAccessible* app) {
    GError* error = nullptr;
    const guint pid = atspi_accessible_get_process_id(app, &error);
    if (error) {
        g_error_free(error);
        return 0;
    }
    return pid;
}

// This program's own application on the bus is never inspected.
const std::uint32_t OWN_PROCESS = static_cast<std::uint32_t>(::getpid());

}  // namespace

std::unique_ptr<UiElement> AtspiAccessibility::element_from_point(int x, int y, std::uint32_t process_id) {
    drain_atspi_messages();
    GRef<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop) throw AccessibilityError("no AT-SPI desktop");

    // The top-level frames that hold the point; the active one wins, then
    // the smallest (a dialog over its main window). Never this program's
    // own windows, nor frames that are not on screen (a minimised window
    // may still say it is showing). The application of the window under
    // the pointer is asked first: fewer calls, and no frame of another
    // application that happens to cover the same point.
    const auto frame_at_point = [&](bool only_that_process) {
        GRef<AtspiAccessible> best;
        bool best_active = false;
        long long best_area = 0;
        for (gint a = 0, apps = child_count(desktop.get()); a < apps; ++a) {
            GRef<AtspiAccessible> app = child_at(desktop.get(), a);
            if (!app) continue;
            const std::uint32_t pid = application_process(app.get());
            if (pid == OWN_PROCESS || (only_that_process && pid != process_id)) continue;
            for (gint f = 0, frames = child_count(app.get()); f < frames; ++f) {
                GRef<AtspiAccessible> frame = child_at(app.get(), f);
                if (!frame || !has_state(frame.get(), ATSPI_STATE_SHOWING) ||
                    !has_state(frame.get(), ATSPI_STATE_VISIBLE) || has_state(frame.get(), ATSPI_STATE_ICONIFIED))
                    continue;
                std::optional<ScreenRect> rect;
                try {
                    rect = extents_of(frame.get());
                } catch (const AccessibilityError&) {
                    continue;
                }
                if (!rect || x < rect->left || x >= rect->right || y < rect->top || y >= rect->bottom) continue;
                const bool active = has_state(frame.get(), ATSPI_STATE_ACTIVE);
                const long long area =
                    static_cast<long long>(rect->right - rect->left) * static_cast<long long>(rect->bottom - rect->top);
                if (!best || (active && !best_active) || (active == best_active && area < best_area)) {
                    best = std::move(frame);
                    best_active = active;
                    best_area = area;
                }
            }
        }
        return best;
    };
    GRef<AtspiAccessible> best;
    if (process_id != 0 && process_id != OWN_PROCESS) best = frame_at_point(true);
    if (!best) best = frame_at_point(false);
    if (!best) return nullptr;

    GRef<AtspiAccessible> current = std::move(best);
    for (int depth = 0; depth < 64; ++depth) {
        GRef<AtspiComponent> component(atspi_accessible_get_component_iface(current.get()));
        if (!component) break;
        GError* error = nullptr;
        GRef<AtspiAccessible> child(
            atspi_component_get_accessible_at_point(component.get(), x, y, ATSPI_COORD_TYPE_SCREEN, &error));
        check(error);
        if (!child || child.get() == current.get()) break;
        current = std::move(child);
    }
    return std::make_unique<AtspiElement>(std::move(current));
}

}  // namespace ombrix::x11

namespace ombrix::x11 {

std::unique_ptr<UiElement> AtspiAccessibility::top_level_window(UiElement& element) {
    // The window is the ancestor whose parent is the application.
    auto* start = dynamic_cast<AtspiElement*>(&element);
    if (!start) return nullptr;
    GError* error = nullptr;
    GRef<AtspiAccessible> current(atspi_accessible_get_parent(start->object(), &error));
    if (error) g_error_free(error);
    if (!current || role_of(current.get()) == ATSPI_ROLE_APPLICATION) return nullptr;
    for (int level = 0; level < 64; ++level) {
        error = nullptr;
        GRef<AtspiAccessible> above(atspi_accessible_get_parent(current.get(), &error));
        if (error) {
            g_error_free(error);
            return nullptr;
        }
        if (!above) return nullptr;
        if (role_of(above.get()) == ATSPI_ROLE_APPLICATION) return std::make_unique<AtspiElement>(std::move(current));
        current = std::move(above);
    }
    return nullptr;
}

std::unique_ptr<UiElement> AtspiAccessibility::focused_element(std::uint32_t process_id) {
    // AT-SPI has no call for the focus: the focused element is found in the
    // application's active window (its other windows after it). An
    // application is told by its process only; a window that names no
    // process, or one no application on the bus has, cannot be placed, and
    // another application's focus would be the wrong answer.
    if (process_id == 0) throw AccessibilityError("a janela não informa o seu processo");
    drain_atspi_messages();
    GRef<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop) throw AccessibilityError("no AT-SPI desktop");
    int budget = 5000;
    bool application_found = false;
    for (gint a = 0, apps = child_count(desktop.get()); a < apps; ++a) {
        GRef<AtspiAccessible> app = child_at(desktop.get(), a);
        if (!app) continue;
        const std::uint32_t pid = application_process(app.get());
        if (pid == OWN_PROCESS || pid != process_id) continue;
        application_found = true;
        for (const bool active : {true, false}) {
            for (gint f = 0, frames = child_count(app.get()); f < frames; ++f) {
                GRef<AtspiAccessible> frame = child_at(app.get(), f);
                if (!frame || has_state(frame.get(), ATSPI_STATE_ACTIVE) != active) continue;
                if (auto found = find_focused(frame.get(), budget))
                    return std::make_unique<AtspiElement>(std::move(found));
            }
        }
    }
    if (!application_found)
        throw AccessibilityError("nenhuma aplicação acessível é o processo " + std::to_string(process_id) +
                                 " da janela");
    return nullptr;
}

std::string AtspiAccessibility::unavailable() {
    drain_atspi_messages();
    GRef<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop) return "AT-SPI sem área de trabalho";
    GError* error = nullptr;
    atspi_accessible_get_child_count(desktop.get(), &error);
    if (!error) return {};
    std::string why = std::string("o serviço AT-SPI não responde: ") + (error->message ? error->message : "");
    g_error_free(error);
    return why;
}

}  // namespace ombrix::x11
