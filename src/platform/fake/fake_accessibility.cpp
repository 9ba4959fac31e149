#include "platform/fake/fake_accessibility.h"

#include <algorithm>
#include <thread>

namespace ombrix {

class FakeUiElement : public UiElement {
public:
    FakeUiElement(FakeAccessibility& tree, int index) : _tree(tree), _index(index) {}

    UiValue property(Property property) override {
        if (_tree._closed) throw AccessibilityError("application closed");
        const auto& n = _tree.node(_index);
        if (n.failing_properties.count(property)) throw AccessibilityError("property failed");
        const auto found = n.properties.find(property);
        return found == n.properties.end() ? UiValue{} : found->second;
    }
    std::string control_type_name() override {
        if (_tree._closed) throw AccessibilityError("application closed");
        const auto& n = _tree.node(_index);
        if (n.control_type_fails) throw AccessibilityError("control type failed");
        return n.control_type;
    }
    bool supports(Pattern pattern) override { return _tree.node(_index).patterns.count(pattern) > 0; }
    UiValue pattern_field(PatternField field) override {
        const auto& n = _tree.node(_index);
        if (n.failing_fields.count(field)) throw AccessibilityError("pattern failed");
        const auto found = n.fields.find(field);
        return found == n.fields.end() ? UiValue{} : found->second;
    }
    std::string text_content(std::size_t max_characters) override {
        const std::string& text = _tree.node(_index).text;
        return text.substr(0, max_characters);  // tests use ASCII documents
    }
    std::unique_ptr<UiElement> parent() override {
        const auto& n = _tree.node(_index);
        if (n.parent_fails) throw AccessibilityError("parent failed");
        return n.parent < 0 ? nullptr : _tree.element(n.parent);
    }
    std::vector<std::unique_ptr<UiElement>> children() override {
        ++_tree._children_listed;
        std::this_thread::sleep_for(_tree._children_delay.load());
        if (_tree._closed || _tree.node(_index).children_fail) throw AccessibilityError("children failed");
        std::vector<std::unique_ptr<UiElement>> found;
        for (int i : _tree.children_of(_index)) found.push_back(_tree.element(i));
        return found;
    }
    std::unique_ptr<UiElement> child_at(int index, SearchBounds& bounds) override {
        bounds.check_time();
        if (_tree._closed || _tree.node(_index).children_fail) throw AccessibilityError("children failed");
        const auto all = _tree.children_of(_index);
        if (index < 0 || static_cast<std::size_t>(index) >= all.size()) return nullptr;
        return _tree.element(all[static_cast<std::size_t>(index)]);
    }
    std::optional<TreePlace> place(SearchBounds& bounds) override {
        bounds.check_time();
        const auto& n = _tree.node(_index);
        if (n.parent_fails) throw AccessibilityError("parent failed");
        if (n.parent < 0) return std::nullopt;
        if (n.reported_index) return TreePlace{_tree.element(n.parent), *n.reported_index};
        const auto siblings = _tree.children_of(n.parent);
        const auto at = std::find(siblings.begin(), siblings.end(), _index);
        return TreePlace{_tree.element(n.parent), static_cast<int>(at - siblings.begin())};
    }
    std::string runtime_id() override {
        if (_tree.node(_index).without_runtime_id) return {};
        return "fake." + std::to_string(_index);
    }

private:
    FakeAccessibility& _tree;
    int _index;
};

int FakeAccessibility::add(Node node) {
    std::lock_guard guard(_lock);
    const int index = static_cast<int>(_nodes.size());
    if (node.parent >= 0) _children[node.parent].push_back(index);
    _nodes.push_back(std::move(node));
    return index;
}

std::vector<int> FakeAccessibility::children_of(int index) const {
    std::lock_guard guard(_lock);
    const auto found = _children.find(index);
    return found == _children.end() ? std::vector<int>{} : found->second;
}

const FakeAccessibility::Node& FakeAccessibility::node(int index) const {
    std::lock_guard guard(_lock);
    return _nodes.at(static_cast<std::size_t>(index));
}

std::unique_ptr<UiElement> FakeAccessibility::element(int index) {
    return std::make_unique<FakeUiElement>(*this, index);
}

void FakeAccessibility::hold(bool on) {
    {
        std::lock_guard guard(_hold_lock);
        _held = on;
    }
    _released.notify_all();
}

void FakeAccessibility::_wait_while_held() {
    std::unique_lock guard(_hold_lock);
    _released.wait(guard, [this] { return !_held; });
}

std::unique_ptr<UiElement> FakeAccessibility::focused_element(std::uint32_t) {
    ++_lookups;
    std::this_thread::sleep_for(_delay.load());
    _wait_while_held();
    if (_lookup_failing) throw AccessibilityError("lookup failed");
    const int focused = _focused;
    return focused < 0 ? nullptr : element(focused);
}

std::unique_ptr<UiElement> FakeAccessibility::element_from_point(int x, int y, std::uint32_t) {
    const int running = ++_running;
    int seen = _most_concurrent;
    while (running > seen && !_most_concurrent.compare_exchange_weak(seen, running)) {
    }
    ++_lookups;
    std::this_thread::sleep_for(_delay.load());
    _wait_while_held();
    --_running;
    if (_lookup_failing) throw AccessibilityError("lookup failed");
    std::lock_guard guard(_lock);
    for (std::size_t i = _nodes.size(); i-- > 0;) {
        const ScreenRect& r = _nodes[i].hit;
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return std::make_unique<FakeUiElement>(*this, static_cast<int>(i));
    }
    return nullptr;
}

}  // namespace ombrix
