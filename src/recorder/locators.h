#pragma once

// Locators that name exactly the element the user clicked. Candidates in
// RPA.Windows syntax are built from the element's properties, most stable
// first, and each is checked by searching the element's top-level window
// the way RPA.Windows searches (depth 8, depth first): a candidate counts
// only when it finds the clicked element and nothing else.
//
// Runs on the inspection workers, with the live element at hand.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "models/actions.h"
#include "platform/accessibility.h"
#include "platform/window_system.h"

namespace ombrix {

// A value as a locator writes it: in double quotes when it holds a blank,
// a colon or a parenthesis, as it is otherwise.
std::string locator_value(std::string_view value);
// "ButtonControl" -> "Button", the form locators use.
std::string short_control_type(std::string_view control_type);
// An AutomationId that changes from run to run: all digits, a GUID, or one
// that holds the window's title.
bool looks_generated_id(std::string_view automation_id, std::string_view window_title);
// The locator text of one query ("id:…", "name:… and type:… and class:…").
std::string locator_text(const ElementQuery& query);

// The query for an element from its name, control type and class (the
// class only when `with_class`): an exact name where a locator can hold
// it, the longest piece of it with `subname:` where it holds quotes or
// " > ", which RPA.Windows' parser cannot take. Empty when the element has
// neither name nor control type.
ElementQuery element_query(const std::string& name, const std::string& control_type, const std::string& class_name,
                           bool with_class);

struct LocatorLimits {
    // From `since` (the click), or from the start of the checks when it
    // is not set.
    std::chrono::milliseconds time{300};
    std::chrono::steady_clock::time_point since{};
    int max_nodes = 20'000;  // elements looked at, all searches together
    int max_depth = 8;
    std::size_t enough = 2;  // verified candidates to stop at
    // A list, table or tree with more children than this is not searched
    // for an element inside it: the element is told by its place instead.
    int big_container = 1000;
    // Called at every element the searches look at (see SearchBounds).
    std::function<void()> pause_point;
};

struct LocatorResult {
    std::vector<LocatorCandidate> candidates;  // best first
    std::string note;                          // why none was verified
    int searches = 0;
};

// Candidates for `element` (whose readings are `info`) and what their
// checks found. A search stops at once at a list, table or tree too big to
// list (see LocatorLimits::big_container); when nothing was verified then,
// the element is told by its place: a path of child indices below the
// nearest of that container and its ancestors that a locator of its own
// finds first (where the container holds the element), and from the
// window. Each is checked by walking it, at a cost that grows with the
// depth, not with the rows. `window_title` serves the generated-id test.
// Never throws.
LocatorResult find_locators(Accessibility& accessibility, UiElement& element, const ElementInfo& info,
                            const std::string& window_title, const LocatorLimits& limits = {});

// What a window locator is chosen from, for each visible top-level window.
struct WindowFacts {
    WindowHandle handle = 0;
    std::string executable;  // file name without directory
    std::string class_name;
    std::string title;
};

// A locator for `target` among `windows` that matches it alone: the
// executable alone, with the window's class, with a stable part of the
// title (the part after the last " - ", " — " or " | "), or with the whole
// title, in that order of preference. Empty when none is unique or the
// executable is unknown.
std::string window_locator(const std::vector<WindowFacts>& windows, WindowHandle target);
// The facts of the visible top-level windows; never throws.
std::vector<WindowFacts> window_facts(const WindowSystem& system);

}  // namespace ombrix
