#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/accessibility.h"

namespace ombrix {

// A scripted element tree for tests. An element is found at a point when
// its `hit` rectangle holds the point; of several, the one added last.
class FakeAccessibility : public Accessibility {
public:
    struct Node {
        ScreenRect hit;
        std::string control_type;
        std::map<Property, UiValue> properties;
        std::set<Property> failing_properties;  // reading them throws
        bool control_type_fails = false;
        std::set<Pattern> patterns;
        std::map<PatternField, UiValue> fields;
        std::set<PatternField> failing_fields;
        std::string text;  // the Text pattern's document
        int parent = -1;   // index of the parent node; a node without one is a window
        bool parent_fails = false;
        bool children_fail = false;         // listing the children throws (the window closed)
        bool without_runtime_id = false;    // like a platform that has none
        std::optional<int> reported_index;  // the index in its parent it claims, when not the true one
    };

    // Gives the node's index.
    int add(Node node);
    // Every lookup at a point throws.
    void set_lookup_failing(bool failing) { _lookup_failing = failing; }
    // Every lookup takes this long first.
    void set_delay(std::chrono::milliseconds delay) { _delay = delay; }
    // While held, lookups wait (after their delay) until released.
    void hold(bool on);

    // Each listing of children takes this long first.
    void set_children_delay(std::chrono::milliseconds delay) { _children_delay = delay; }
    // Listings of children so far.
    int children_listed() const { return _children_listed; }
    // Every node fails from now on, as when the application has closed.
    void close_all() { _closed = true; }

    // The node with the keyboard focus; -1: the platform cannot tell.
    void set_focused(int index) { _focused = index; }

    void initialize_thread() override { ++_initialized_threads; }
    std::unique_ptr<UiElement> element_from_point(int x, int y, std::uint32_t process_id) override;
    // Takes the delay and fails like a lookup at a point.
    std::unique_ptr<UiElement> focused_element(std::uint32_t process_id) override;

    int initialized_threads() const { return _initialized_threads; }
    int lookups() const { return _lookups; }
    // Inspections running at the same time, at most.
    int most_concurrent() const { return _most_concurrent; }

    const Node& node(int index) const;
    // The node's children in the order they were added.
    std::vector<int> children_of(int index) const;
    std::unique_ptr<UiElement> element(int index);

private:
    friend class FakeUiElement;
    mutable std::mutex _lock;
    std::vector<Node> _nodes;
    std::map<int, std::vector<int>> _children;  // by parent, in the order added
    std::atomic<bool> _lookup_failing{false};
    std::atomic<std::chrono::milliseconds> _delay{std::chrono::milliseconds(0)};
    std::atomic<int> _initialized_threads{0};
    std::atomic<int> _lookups{0};
    std::atomic<int> _running{0};
    std::atomic<int> _most_concurrent{0};
    std::atomic<int> _focused{-1};
    std::atomic<std::chrono::milliseconds> _children_delay{std::chrono::milliseconds(0)};
    std::atomic<int> _children_listed{0};
    std::atomic<bool> _closed{false};
    std::mutex _hold_lock;
    std::condition_variable _released;
    bool _held = false;
    void _wait_while_held();
};

}  // namespace ombrix
