#pragma once

// The actions a recording is made of, the element snapshot a click carries,
// and the one-line description the overlay and the action list show.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/clock.h"
#include "models/geometry.h"
#include "models/json.h"

namespace ombrix {

// <wincon.h>, which <windows.h> pulls in, defines DOUBLE_CLICK as a mouse
// event flag; the enumerator below takes the name back.
#ifdef DOUBLE_CLICK
#undef DOUBLE_CLICK
#endif

enum class ActionType {
    CLICK,
    DOUBLE_CLICK,
    RIGHT_CLICK,
    TYPE_TEXT,
    PRESS_KEYS,
    SCROLL,
    WAIT,
    APP_OPENED,
    WINDOW_FOCUS,
    CLIPBOARD,
};

inline constexpr ActionType ALL_ACTION_TYPES[] = {
    ActionType::CLICK,        ActionType::DOUBLE_CLICK, ActionType::RIGHT_CLICK, ActionType::TYPE_TEXT,
    ActionType::PRESS_KEYS,   ActionType::SCROLL,       ActionType::WAIT,        ActionType::APP_OPENED,
    ActionType::WINDOW_FOCUS, ActionType::CLIPBOARD,
};

// The value stored in the document's "type" member ("click", "type_text", ...).
std::string_view action_type_value(ActionType type);
std::optional<ActionType> action_type_from_value(std::string_view value);

// The bracketed code shown before an action's description; "[???]" for a
// value outside the enumeration.
std::string_view action_label_code(ActionType type);

// An element's bounding rectangle.
using BoundingRect = ScreenRect;

struct WindowRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowRect&) const = default;
};

struct ParentEntry {
    std::string name;
    std::string automation_id;
    std::string control_type;
    std::string class_name;
    std::string framework_id;
    bool operator==(const ParentEntry&) const = default;
};

// A locator for an element with what its check at record time found:
// `matches` is 1 when it found exactly the clicked element and nothing
// else, the number of elements it found when that was not one (0 or more
// than 1), and nothing when it could not be checked (time ran out, the
// window closed, or the one element it found was another).
struct LocatorCandidate {
    std::string locator;
    std::optional<int> matches;
    bool verified() const { return matches == 1; }
    bool operator==(const LocatorCandidate&) const = default;
};

// A snapshot of the UI element under a click. Never changed once an action
// holds it.
struct ElementInfo {
    std::string name;
    std::string automation_id;
    std::string control_type;
    std::string class_name;
    std::string framework_id;
    std::string localized_control_type;
    long long process_id = 0;
    std::string help_text;
    std::string accelerator_key;
    std::string access_key;
    std::string aria_role;
    std::string aria_properties;
    bool is_enabled = true;
    bool is_offscreen = false;
    std::string value;
    bool is_read_only = false;
    std::string legacy_description;
    std::string legacy_value;
    long long legacy_role = 0;
    Json patterns = Json::object();  // pattern name -> state, in the inspector's order
    std::optional<BoundingRect> bounding_rect;
    std::vector<ParentEntry> parent_chain;  // nearest ancestor first
    // Locators in RPA.Windows syntax, most stable first, each checked
    // against the element's window when it was recorded.
    std::vector<LocatorCandidate> locators;
    // Why no locator could be verified; empty when one was.
    std::string locators_note;

    // Members of the document's element that the program does not know.
    KeptMembers kept_members;

    // The locator the generated script uses for this element.
    std::string best_locator() const;
    // The first verified entry of `locators`; nothing without one.
    const LocatorCandidate* best_verified_locator() const;
};

class RecordedAction {
public:
    explicit RecordedAction(ActionType type);
    RecordedAction(ActionType type, double timestamp_seconds);

    RecordedAction(const RecordedAction&) = delete;
    RecordedAction& operator=(const RecordedAction&) = delete;

    ActionType action_type;
    double timestamp;
    int x = 0;
    int y = 0;
    int rel_x = 0;
    int rel_y = 0;
    std::optional<WindowRect> window_rect;
    std::string window_title;
    std::string text;
    std::vector<std::string> keys;
    std::string screenshot_path;
    bool is_variable = false;   // written on the UI thread only
    std::string variable_name;  // written on the UI thread only
    // Typed into a password field: the characters were never kept (`text`
    // is empty), the action is a variable whose binding is a secret, and it
    // shows as bullets. Set before the action is delivered, or by the
    // document reader from the binding's type.
    bool is_secret = false;
    // Typed text whose field could not be checked for a password: why, as
    // the overlay and the list show it after the text ("campo não
    // verificado"); empty when the field was checked.
    std::string field_note;
    double wait_seconds = 2.0;
    // The user's choices about the screenshot the model gets: whether it is
    // sent at all, and rectangles (in the picture's own pixels) painted
    // black on the copy that is sent; the file is never changed. UI thread
    // only.
    bool send_screenshot = true;
    std::vector<PixelRect> cover;
    // Members of the document's action that the program does not know, or
    // does not write for this type of action.
    KeptMembers kept_members;

    // The element arrives from an inspection worker after the action was
    // delivered; readers on other threads see either nothing or the whole
    // snapshot.
    std::shared_ptr<const ElementInfo> element() const { return _element.load(std::memory_order_acquire); }
    // Publishes the element once; later calls are ignored. Returns whether
    // this call published it.
    bool set_element(std::shared_ptr<const ElementInfo> info);
    // Puts another snapshot in its place (an edit that takes a secret out
    // of it, and its undo). UI thread only, once the element has arrived.
    void replace_element(std::shared_ptr<const ElementInfo> info);

    // A locator for the action's top-level window (RPA.Windows syntax) that
    // matched exactly that window when it was recorded; empty when none
    // did. Published once, like the element.
    std::string window_locator() const;
    bool set_window_locator(std::string locator);
    // The same as replace_element, for the window locator.
    void replace_window_locator(std::string locator);

    std::string display_text() const;
    // Description of a click's target; used by display_text.
    std::string _describe_target() const;

private:
    std::atomic<std::shared_ptr<const ElementInfo>> _element;
    std::atomic<std::shared_ptr<const std::string>> _window_locator;
};

using ActionPtr = std::shared_ptr<RecordedAction>;

// What a password typed into a field shows as, whatever its length.
inline constexpr std::string_view SECRET_TEXT = "\u2022\u2022\u2022\u2022\u2022\u2022";

// Label code, one blank and the description, as the overlay and list show it.
std::string action_line(const RecordedAction& action);

}  // namespace ombrix
