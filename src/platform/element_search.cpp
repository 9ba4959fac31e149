#include <utility>

#include "platform/accessibility.h"

namespace ombrix {
namespace {

// Reads only what the query asks, the cheapest first, and stops at the
// first difference: on a walk most elements fail the control type.
bool element_matches(UiElement& element, const ElementQuery& query) {
    if (!query.control_type.empty() && element.control_type_name() != query.control_type) return false;
    if (!query.automation_id.empty() && text_of(element.property(Property::AutomationId)) != query.automation_id)
        return false;
    if (!query.name.empty() || !query.name_part.empty()) {
        const std::string name = text_of(element.property(Property::Name));
        if (!query.name.empty() && name != query.name) return false;
        if (!query.name_part.empty() && name.find(query.name_part) == std::string::npos) return false;
    }
    if (!query.class_name.empty() && text_of(element.property(Property::ClassName)) != query.class_name) return false;
    return true;
}

void walk(UiElement& parent, int depth, const ElementQuery& query, SearchBounds& bounds,
          std::vector<FoundElement>& found) {
    if (depth > bounds.max_depth) return;
    for (auto& child : parent.children(bounds)) {
        if (!child) continue;
        bounds.step();
        const bool descend = !bounds.skip_below || !bounds.skip_below(*child);
        if (element_matches(*child, query)) {
            FoundElement match;
            match.runtime_id = child->runtime_id();
            match.rect = rect_of(child->property(Property::BoundingRectangle));
            match.control_type = child->control_type_name();
            match.element = std::move(child);
            found.push_back(std::move(match));
            if (descend) walk(*found.back().element, depth + 1, query, bounds, found);
        } else if (descend) {
            walk(*child, depth + 1, query, bounds, found);
        }
    }
}

}  // namespace

bool query_matches(const ElementQuery& query, const std::string& name, const std::string& automation_id,
                   const std::string& control_type, const std::string& class_name) {
    if (!query.control_type.empty() && control_type != query.control_type) return false;
    if (!query.automation_id.empty() && automation_id != query.automation_id) return false;
    if (!query.name.empty() && name != query.name) return false;
    if (!query.name_part.empty() && name.find(query.name_part) == std::string::npos) return false;
    if (!query.class_name.empty() && class_name != query.class_name) return false;
    return true;
}

std::unique_ptr<UiElement> UiElement::child_at(int index, SearchBounds& bounds) {
    if (index < 0) return nullptr;
    auto all = children(bounds);
    if (static_cast<std::size_t>(index) >= all.size()) return nullptr;
    return std::move(all[static_cast<std::size_t>(index)]);
}

std::optional<TreePlace> UiElement::place(SearchBounds& bounds) {
    std::unique_ptr<UiElement> above = parent();
    if (!above) return std::nullopt;
    const std::string id = runtime_id();
    const auto rect = rect_of(property(Property::BoundingRectangle));
    const std::string type = control_type_name();
    auto siblings = above->children(bounds);
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        bounds.check_time();
        UiElement& sibling = *siblings[i];
        const std::string sibling_id = sibling.runtime_id();
        const bool same = !id.empty() && !sibling_id.empty()
                              ? sibling_id == id
                              : rect && rect_of(sibling.property(Property::BoundingRectangle)) == rect &&
                                    sibling.control_type_name() == type;
        if (same) return TreePlace{std::move(above), static_cast<int>(i)};
    }
    return std::nullopt;
}

std::unique_ptr<UiElement> Accessibility::top_level_window(UiElement& element) {
    std::unique_ptr<UiElement> current = element.parent();
    if (!current) return nullptr;
    for (;;) {
        std::unique_ptr<UiElement> above = current->parent();
        if (!above) return current;
        current = std::move(above);
    }
}

std::vector<FoundElement> Accessibility::find_all(UiElement& root, const ElementQuery& query, SearchBounds& bounds) {
    std::vector<FoundElement> found;
    walk(root, 1, query, bounds, found);
    return found;
}

}  // namespace ombrix
