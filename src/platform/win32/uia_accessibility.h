#pragma once

// UI elements through Microsoft UI Automation. Each inspection worker
// joins the multithreaded apartment and makes its own IUIAutomation and
// cache request; ElementFromPointBuildCache then fetches every property and
// pattern state the inspector reads in one cross-process round trip.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/accessibility.h"
#include "platform/window_system.h"

struct tagSAFEARRAY;  // SAFEARRAY, from <oaidl.h>

namespace ombrix::win32 {

// The UI Automation name of a control type id with the "Control" suffix
// (ButtonControl for 50000); empty for an id outside the table.
std::string control_type_name_for_id(int id);

// The control type id of such a name; 0 for a name outside the table.
int control_type_id_for_name(std::string_view name);

// A runtime id (a one-dimensional array of 32-bit integers) as its numbers
// joined with dots, "42.1234.5"; empty for anything else.
std::string runtime_id_text(const tagSAFEARRAY* runtime_id);

// How deep the elements a search found lie below its root, learnt by
// walking up from each one. UI Automation's FindAll has no depth limit and
// gives no depths, so every match is walked up until the root; what a walk
// learns about the ancestors it passes is kept, so a later match (they come
// parents first) stops at the first ancestor already known.
class DepthFinder {
public:
    // What one step up reached.
    struct Step {
        enum Kind { element, root, none } kind = none;  // none: the top, without meeting the root
        std::string id;                                 // an element's runtime id; may be empty
    };

    explicit DepthFinder(int max_depth) : _max_depth(max_depth) {}

    // The depth of the element with runtime id `id` (1: a child of the
    // root), taking `up` for each step up from it; nothing when it lies
    // deeper than max_depth or not below the root at all. Each step costs a
    // node of `bounds`; running out of nodes or time throws SearchIncomplete.
    std::optional<int> depth(const std::string& id, const std::function<Step()>& up, SearchBounds& bounds);

private:
    struct Known {
        int depth;
        bool exact;  // else only at least this deep
    };
    void remember(const std::vector<std::string>& path, int depth, bool exact);

    int _max_depth;
    std::unordered_map<std::string, Known> _known;
};

// An HRESULT as Windows prints it: 0x80004001.
std::string hresult_text(long hr);

// The element of a window, read with the cache request of an inspection on
// the calling thread (which has joined an apartment); nothing when UI
// Automation gives none. Throws AccessibilityError when the call fails.
std::unique_ptr<UiElement> element_from_window(WindowHandle window);

}  // namespace ombrix::win32
