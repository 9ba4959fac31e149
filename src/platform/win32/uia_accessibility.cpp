#include "platform/win32/uia_accessibility.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/win32/uia_declarations.h"
#include "utils/wide_text.h"

namespace ombrix::win32 {

std::string hresult_text(long hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

std::string runtime_id_text(const tagSAFEARRAY* runtime_id) {
    auto* array = const_cast<SAFEARRAY*>(runtime_id);
    if (!array || SafeArrayGetDim(array) != 1) return {};
    // An array made without its type recorded is taken by its item size.
    VARTYPE type = VT_EMPTY;
    if (SUCCEEDED(SafeArrayGetVartype(array, &type)) ? type != VT_I4 && type != VT_INT
                                                     : SafeArrayGetElemsize(array) != sizeof(LONG))
        return {};
    LONG low = 0, high = -1;
    SafeArrayGetLBound(array, 1, &low);
    SafeArrayGetUBound(array, 1, &high);
    void* data = nullptr;
    if (high < low || FAILED(SafeArrayAccessData(array, &data))) return {};
    const auto* items = static_cast<const LONG*>(data);
    std::string text;
    for (LONG i = 0; i <= high - low; ++i) {
        if (i > 0) text += '.';
        text += std::to_string(items[i]);
    }
    SafeArrayUnaccessData(array);
    return text;
}

std::optional<int> DepthFinder::depth(const std::string& id, const std::function<Step()>& up, SearchBounds& bounds) {
    std::vector<std::string> path{id};  // path[i]: the ancestor i levels above the element
    for (int steps = 1; steps <= _max_depth; ++steps) {
        bounds.step();
        const Step step = up();
        if (step.kind == Step::none) return std::nullopt;
        if (step.kind == Step::root) {
            remember(path, steps, true);
            return steps;
        }
        if (const auto known = _known.find(step.id); !step.id.empty() && known != _known.end()) {
            const int at_least = steps + known->second.depth;
            if (known->second.exact) {
                remember(path, at_least, true);
                if (at_least > _max_depth) return std::nullopt;
                return at_least;
            }
            if (at_least > _max_depth) {
                remember(path, at_least, false);
                return std::nullopt;
            }
            // Known only to be at least that deep, which does not settle it.
        }
        path.push_back(step.id);
    }
    // max_depth levels up without meeting the root.
    remember(path, _max_depth + 1, false);
    return std::nullopt;
}

void DepthFinder::remember(const std::vector<std::string>& path, int depth, bool exact) {
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i].empty()) continue;
        const Known learnt{depth - static_cast<int>(i), exact};
        const auto [known, added] = _known.try_emplace(path[i], learnt);
        if (added || known->second.exact) continue;
        if (exact || learnt.depth > known->second.depth) known->second = learnt;
    }
}

namespace {

// Releases a COM interface pointer.
template <class T>
class Com {
public:
    Com() = default;
    explicit Com(T* p) : _p(p) {}
    ~Com() {
        if (_p) _p->Release();
    }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    Com(Com&& other) noexcept : _p(other._p) { other._p = nullptr; }
    Com& operator=(Com&& other) noexcept {
        std::swap(_p, other._p);
        return *this;
    }
    T* get() const { return _p; }
    T** out() {
        if (_p) _p->Release();
        _p = nullptr;
        return &_p;
    }
    T* operator->() const { return _p; }
    explicit operator bool() const { return _p != nullptr; }

private:
    T* _p = nullptr;
};

struct Variant {
    VARIANT v;
    Variant() { VariantInit(&v); }
    ~Variant() { VariantClear(&v); }
};

void check(HRESULT hr) {
    if (FAILED(hr)) throw AccessibilityError("UI Automation call failed: " + hresult_text(hr));
}

PROPERTYID property_id(Property property) {
    switch (property) {
        case Property::Name: return UIA_NamePropertyId;
        case Property::AutomationId: return UIA_AutomationIdPropertyId;
        case Property::ClassName: return UIA_ClassNamePropertyId;
        case Property::FrameworkId: return UIA_FrameworkIdPropertyId;
        case Property::LocalizedControlType: return UIA_LocalizedControlTypePropertyId;
        case Property::HelpText: return UIA_HelpTextPropertyId;
        case Property::AcceleratorKey: return UIA_AcceleratorKeyPropertyId;
        case Property::AccessKey: return UIA_AccessKeyPropertyId;
        case Property::AriaRole: return UIA_AriaRolePropertyId;
        case Property::AriaProperties: return UIA_AriaPropertiesPropertyId;
        case Property::ProcessId: return UIA_ProcessIdPropertyId;
        case Property::IsEnabled: return UIA_IsEnabledPropertyId;
        case Property::IsOffscreen: return UIA_IsOffscreenPropertyId;
        case Property::BoundingRectangle: return UIA_BoundingRectanglePropertyId;
        case Property::IsPassword: return UIA_IsPasswordPropertyId;
    }
    return UIA_NamePropertyId;
}

PROPERTYID field_id(PatternField field) {
    switch (field) {
        case PatternField::ValueValue: return UIA_ValueValuePropertyId;
        case PatternField::ValueIsReadOnly: return UIA_ValueIsReadOnlyPropertyId;
        case PatternField::LegacyDescription: return UIA_LegacyIAccessibleDescriptionPropertyId;
        case PatternField::LegacyValue: return UIA_LegacyIAccessibleValuePropertyId;
        case PatternField::LegacyRole: return UIA_LegacyIAccessibleRolePropertyId;
        case PatternField::ToggleState: return UIA_ToggleToggleStatePropertyId;
        case PatternField::ExpandCollapseState: return UIA_ExpandCollapseExpandCollapseStatePropertyId;
        case PatternField::SelectionIsSelected: return UIA_SelectionItemIsSelectedPropertyId;
        case PatternField::RangeValue: return UIA_RangeValueValuePropertyId;
        case PatternField::RangeMinimum: return UIA_RangeValueMinimumPropertyId;
        case PatternField::RangeMaximum: return UIA_RangeValueMaximumPropertyId;
        case PatternField::RangeSmallChange: return UIA_RangeValueSmallChangePropertyId;
        case PatternField::RangeLargeChange: return UIA_RangeValueLargeChangePropertyId;
        case PatternField::ScrollHorizontalPercent: return UIA_ScrollHorizontalScrollPercentPropertyId;
        case PatternField::ScrollVerticalPercent: return UIA_ScrollVerticalScrollPercentPropertyId;
        case PatternField::ScrollHorizontalViewSize: return UIA_ScrollHorizontalViewSizePropertyId;
        case PatternField::ScrollVerticalViewSize: return UIA_ScrollVerticalViewSizePropertyId;
        case PatternField::WindowCanMaximize: return UIA_WindowCanMaximizePropertyId;
        case PatternField::WindowCanMinimize: return UIA_WindowCanMinimizePropertyId;
        case PatternField::WindowIsModal: return UIA_WindowIsModalPropertyId;
        case PatternField::WindowIsTopmost: return UIA_WindowIsTopmostPropertyId;
        case PatternField::WindowInteractionState: return UIA_WindowWindowInteractionStatePropertyId;
        case PatternField::WindowVisualState: return UIA_WindowWindowVisualStatePropertyId;
    }
    return UIA_ValueValuePropertyId;
}

PROPERTYID availability_id(Pattern pattern) {
    switch (pattern) {
        case Pattern::Value: return UIA_IsValuePatternAvailablePropertyId;
        case Pattern::LegacyIAccessible: return UIA_IsLegacyIAccessiblePatternAvailablePropertyId;
        case Pattern::Toggle: return UIA_IsTogglePatternAvailablePropertyId;
        case Pattern::ExpandCollapse: return UIA_IsExpandCollapsePatternAvailablePropertyId;
        case Pattern::SelectionItem: return UIA_IsSelectionItemPatternAvailablePropertyId;
        case Pattern::RangeValue: return UIA_IsRangeValuePatternAvailablePropertyId;
        case Pattern::Scroll: return UIA_IsScrollPatternAvailablePropertyId;
        case Pattern::Text: return UIA_IsTextPatternAvailablePropertyId;
        case Pattern::Window: return UIA_IsWindowPatternAvailablePropertyId;
        case Pattern::Invoke: return UIA_IsInvokePatternAvailablePropertyId;
    }
    return UIA_IsInvokePatternAvailablePropertyId;
}

// A cached VARIANT as a value; "not supported" and empty are no value.
UiValue to_value(const VARIANT& v) {
    switch (v.vt) {
        case VT_BSTR: return v.bstrVal ? narrow(std::wstring_view(v.bstrVal, SysStringLen(v.bstrVal))) : std::string();
        case VT_I4: return static_cast<long long>(v.lVal);
        case VT_UI4: return static_cast<long long>(v.ulVal);
        case VT_BOOL: return v.boolVal != VARIANT_FALSE;
        case VT_R8: return v.dblVal;
        case VT_R4: return static_cast<double>(v.fltVal);
        case VT_ARRAY | VT_R8: {
            // BoundingRectangle: left, top, width, height.
            double* items = nullptr;
            if (!v.parray || SafeArrayGetDim(v.parray) != 1 ||
                FAILED(SafeArrayAccessData(v.parray, reinterpret_cast<void**>(&items))))
                return UiValue{};
            LONG low = 0, high = -1;
            SafeArrayGetLBound(v.parray, 1, &low);
            SafeArrayGetUBound(v.parray, 1, &high);
            UiValue out;
            if (high - low + 1 == 4) {
                const int left = static_cast<int>(items[0]), top = static_cast<int>(items[1]);
                out = ScreenRect{left, top, left + static_cast<int>(items[2]), top + static_cast<int>(items[3])};
            }
            SafeArrayUnaccessData(v.parray);
            return out;
        }
        default: return UiValue{};
    }
}

// What a search reads of each element it finds (and of each child listed):
// enough to match a query and to tell the element apart. An element read
// this way fetches the rest of the inspection's cache the first time it is
// asked for something else.
constexpr PROPERTYID search_properties[] = {
    UIA_NamePropertyId,      UIA_AutomationIdPropertyId,      UIA_ControlTypePropertyId,
    UIA_ClassNamePropertyId, UIA_BoundingRectanglePropertyId, UIA_RuntimeIdPropertyId};

bool read_by_searches(PROPERTYID id) {
    for (const PROPERTYID p : search_properties)
        if (p == id) return true;
    return false;
}

// Per inspection worker: the automation object, the cache requests and the
// walkers, made once on the thread that uses them. `cache` has everything
// an inspection reads, `search_cache` what a search reads and `walk_cache`
// just the runtime id, for the steps up from a found element. An
// inspection walks the control view (`walker`); a search walks the raw view
// (`raw_walker`, and the search caches filter nothing out), as RPA.Windows'
// searches do through the uiautomation package, so that depths and
// `index:` count the same elements.
struct ThreadAutomation {
    Com<IUIAutomation> automation;
    Com<IUIAutomationCacheRequest> cache;
    Com<IUIAutomationCacheRequest> search_cache;
    Com<IUIAutomationCacheRequest> walk_cache;
    Com<IUIAutomationTreeWalker> walker;
    Com<IUIAutomationTreeWalker> raw_walker;
};

thread_local ThreadAutomation* thread_automation = nullptr;

ThreadAutomation& automation_for_thread() {
    if (thread_automation) return *thread_automation;
    // Lives as long as its thread's apartment; freed only when a call fails.
    auto made = std::make_unique<ThreadAutomation>();
    check(CoCreateInstance(__uuidof(CUIAutomation), nullptr, CLSCTX_INPROC_SERVER, __uuidof(IUIAutomation),
                           reinterpret_cast<void**>(made->automation.out())));
    check(made->automation->CreateCacheRequest(made->cache.out()));
    for (Property p : {Property::Name, Property::AutomationId, Property::ClassName, Property::FrameworkId,
                       Property::LocalizedControlType, Property::HelpText, Property::AcceleratorKey,
                       Property::AccessKey, Property::AriaRole, Property::AriaProperties, Property::ProcessId,
                       Property::IsEnabled, Property::IsOffscreen, Property::BoundingRectangle, Property::IsPassword})
        made->cache->AddProperty(property_id(p));
    made->cache->AddProperty(UIA_ControlTypePropertyId);
    for (Pattern p :
         {Pattern::Value, Pattern::LegacyIAccessible, Pattern::Toggle, Pattern::ExpandCollapse, Pattern::SelectionItem,
          Pattern::RangeValue, Pattern::Scroll, Pattern::Text, Pattern::Window, Pattern::Invoke})
        made->cache->AddProperty(availability_id(p));
    for (int f = static_cast<int>(PatternField::ValueValue); f <= static_cast<int>(PatternField::WindowVisualState);
         ++f)
        made->cache->AddProperty(field_id(static_cast<PatternField>(f)));
    made->cache->AddPattern(UIA_TextPatternId);
    check(made->automation->CreateCacheRequest(made->search_cache.out()));
    for (const PROPERTYID p : search_properties) made->search_cache->AddProperty(p);
    check(made->automation->CreateCacheRequest(made->walk_cache.out()));
    made->walk_cache->AddProperty(UIA_RuntimeIdPropertyId);
    Com<IUIAutomationCondition> raw_view;
    check(made->automation->get_RawViewCondition(raw_view.out()));
    check(made->search_cache->put_TreeFilter(raw_view.get()));
    check(made->walk_cache->put_TreeFilter(raw_view.get()));
    check(made->automation->get_ControlViewWalker(made->walker.out()));
    check(made->automation->get_RawViewWalker(made->raw_walker.out()));
    thread_automation = made.release();
    return *thread_automation;
}

// The runtime id an element was read with; empty when it was not.
std::string cached_runtime_id(IUIAutomationElement* element) {
    Variant value;
    if (FAILED(element->GetCachedPropertyValue(UIA_RuntimeIdPropertyId, &value.v))) return {};
    if (value.v.vt != (VT_ARRAY | VT_I4)) return {};
    return runtime_id_text(value.v.parray);
}

class UiaElement : public UiElement {
public:
    // What the element was read with: the inspection's cache request, or a
    // search's.
    enum class Read { inspection, search };

    explicit UiaElement(Com<IUIAutomationElement> element, Read read = Read::inspection)
        : _element(std::move(element)), _read(read) {}

    UiValue property(Property property) override { return _cached(property_id(property)); }

    std::string control_type_name() override {
        const UiValue id = _cached(UIA_ControlTypePropertyId);
        if (const auto* number = std::get_if<long long>(&id))
            return control_type_name_for_id(static_cast<int>(*number));
        return {};
    }

    bool supports(Pattern pattern) override {
        const UiValue available = _cached(availability_id(pattern));
        const auto* flag = std::get_if<bool>(&available);
        return flag && *flag;
    }

    UiValue pattern_field(PatternField field) override { return _cached(field_id(field)); }

    std::string text_content(std::size_t max_characters) override {
        _read_all();
        Com<IUIAutomationTextPattern> text;
        check(_element->GetCachedPatternAs(UIA_TextPatternId, __uuidof(IUIAutomationTextPattern),
                                           reinterpret_cast<void**>(text.out())));
        if (!text) return {};
        Com<IUIAutomationTextRange> range;
        check(text->get_DocumentRange(range.out()));
        BSTR content = nullptr;
        check(range->GetText(static_cast<int>(max_characters), &content));
        std::string out = content ? narrow(std::wstring_view(content, SysStringLen(content))) : std::string();
        SysFreeString(content);
        return out;
    }

    std::unique_ptr<UiElement> parent() override {
        ThreadAutomation& a = automation_for_thread();
        Com<IUIAutomationElement> parent;
        check(a.walker->GetParentElementBuildCache(_element.get(), a.cache.get(), parent.out()));
        if (!parent) return nullptr;
        return std::make_unique<UiaElement>(std::move(parent));
    }

    // The raw view's children, each read as a search reads it. A
    // failure anywhere in the list throws: a list cut short would make a
    // search that walks it count too few.
    std::vector<std::unique_ptr<UiElement>> children() override {
        ThreadAutomation& a = automation_for_thread();
        std::vector<std::unique_ptr<UiElement>> found;
        Com<IUIAutomationElement> child;
        check(a.raw_walker->GetFirstChildElementBuildCache(_element.get(), a.search_cache.get(), child.out()));
        while (child) {
            if (found.size() >= max_children) throw AccessibilityError("more children than an element can have");
            Com<IUIAutomationElement> next;
            check(a.raw_walker->GetNextSiblingElementBuildCache(child.get(), a.search_cache.get(), next.out()));
            found.push_back(std::make_unique<UiaElement>(std::move(child), Read::search));
            child = std::move(next);
        }
        return found;
    }

    // UI Automation has no index of children: the raw view's siblings
    // are walked, with the time bound checked at each.
    std::unique_ptr<UiElement> child_at(int index, SearchBounds& bounds) override {
        if (index < 0) return nullptr;
        ThreadAutomation& a = automation_for_thread();
        Com<IUIAutomationElement> child;
        check(a.raw_walker->GetFirstChildElementBuildCache(_element.get(), a.search_cache.get(), child.out()));
        for (int i = 0; child && i < index; ++i) {
            bounds.check_time();
            Com<IUIAutomationElement> next;
            check(a.raw_walker->GetNextSiblingElementBuildCache(child.get(), a.search_cache.get(), next.out()));
            child = std::move(next);
        }
        if (!child) return nullptr;
        return std::make_unique<UiaElement>(std::move(child), Read::search);
    }

    // The raw view's parent, as searches walk the tree, and the number of
    // siblings before the element there.
    std::optional<TreePlace> place(SearchBounds& bounds) override {
        ThreadAutomation& a = automation_for_thread();
        Com<IUIAutomationElement> parent;
        check(a.raw_walker->GetParentElementBuildCache(_element.get(), a.search_cache.get(), parent.out()));
        if (!parent) return std::nullopt;
        int index = 0;
        Com<IUIAutomationElement> before;
        check(a.raw_walker->GetPreviousSiblingElement(_element.get(), before.out()));
        while (before) {
            bounds.check_time();
            if (++index >= static_cast<int>(max_children))
                throw AccessibilityError("more children than an element can have");
            Com<IUIAutomationElement> earlier;
            check(a.raw_walker->GetPreviousSiblingElement(before.get(), earlier.out()));
            before = std::move(earlier);
        }
        return TreePlace{std::make_unique<UiaElement>(std::move(parent), Read::search), index};
    }

    std::string runtime_id() override {
        if (std::string cached = cached_runtime_id(_element.get()); !cached.empty()) return cached;
        SAFEARRAY* id = nullptr;
        if (FAILED(_element->GetRuntimeId(&id)) || !id) return {};
        std::string text = runtime_id_text(id);
        SafeArrayDestroy(id);
        return text;
    }

    IUIAutomationElement* com() const { return _element.get(); }

private:
    // A list longer than this is a provider going round in circles.
    static constexpr std::size_t max_children = 100'000;

    UiValue _cached(PROPERTYID id) {
        if (!read_by_searches(id)) _read_all();
        Variant value;
        check(_element->GetCachedPropertyValueEx(id, TRUE, &value.v));
        return to_value(value.v);
    }

    // An element a search read gets the inspection's cache in one call.
    void _read_all() {
        if (_read == Read::inspection) return;
        Com<IUIAutomationElement> updated;
        check(_element->BuildUpdatedCache(automation_for_thread().cache.get(), updated.out()));
        if (!updated) throw AccessibilityError("UI Automation gave no element for the cache request");
        _element = std::move(updated);
        _read = Read::inspection;
    }

    Com<IUIAutomationElement> _element;
    Read _read;
};

Com<IUIAutomationCondition> property_condition(IUIAutomation& automation, PROPERTYID id, const VARIANT& value) {
    Com<IUIAutomationCondition> condition;
    check(automation.CreatePropertyCondition(id, value, condition.out()));
    return condition;
}

Com<IUIAutomationCondition> text_condition(IUIAutomation& automation, PROPERTYID id, const std::string& text) {
    const std::wstring wide = widen(text);
    Variant value;
    value.v.vt = VT_BSTR;
    value.v.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    if (!value.v.bstrVal) throw AccessibilityError("out of memory for a search condition");
    return property_condition(automation, id, value.v);
}

// What UI Automation itself can ask of the query: everything but a part of
// the name; FindAll searches the raw view. Nothing when the query asks
// for a control type UI Automation does not have (no element matches).
Com<IUIAutomationCondition> search_condition(IUIAutomation& automation, const ElementQuery& query) {
    std::vector<Com<IUIAutomationCondition>> parts;
    if (!query.name.empty()) parts.push_back(text_condition(automation, UIA_NamePropertyId, query.name));
    if (!query.automation_id.empty())
        parts.push_back(text_condition(automation, UIA_AutomationIdPropertyId, query.automation_id));
    if (!query.control_type.empty()) {
        const int type = control_type_id_for_name(query.control_type);
        if (type == 0) return {};
        Variant value;
        value.v.vt = VT_I4;
        value.v.lVal = type;
        parts.push_back(property_condition(automation, UIA_ControlTypePropertyId, value.v));
    }
    if (!query.class_name.empty())
        parts.push_back(text_condition(automation, UIA_ClassNamePropertyId, query.class_name));
    if (parts.empty()) {  // only a part of the name: every element, filtered here
        Com<IUIAutomationCondition> every;
        check(automation.CreateTrueCondition(every.out()));
        return every;
    }
    if (parts.size() == 1) return std::move(parts.front());
    std::vector<IUIAutomationCondition*> all;
    for (const auto& part : parts) all.push_back(part.get());
    Com<IUIAutomationCondition> condition;
    check(automation.CreateAndConditionFromNativeArray(all.data(), static_cast<int>(all.size()), condition.out()));
    return condition;
}

bool same_element(IUIAutomation& automation, IUIAutomationElement* one, IUIAutomationElement* other) {
    BOOL same = FALSE;
    check(automation.CompareElements(one, other, &same));
    return same != FALSE;
}

// An element of this program's own windows: never inspected.
std::unique_ptr<UiElement> unless_own(Com<IUIAutomationElement> element) {
    if (!element) return nullptr;
    auto wrapped = std::make_unique<UiaElement>(std::move(element));
    const UiValue process = wrapped->property(Property::ProcessId);
    if (const auto* id = std::get_if<long long>(&process); id && *id == static_cast<long long>(GetCurrentProcessId()))
        return nullptr;
    return wrapped;
}

class UiaAccessibility : public Accessibility {
public:
    void initialize_thread() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }

    // UI Automation hit-tests the screen itself: the window on top wins.
    std::unique_ptr<UiElement> element_from_point(int x, int y, std::uint32_t) override {
        ThreadAutomation& a = automation_for_thread();
        Com<IUIAutomationElement> element;
        check(a.automation->ElementFromPointBuildCache(POINT{x, y}, a.cache.get(), element.out()));
        return unless_own(std::move(element));
    }

    std::string unavailable() override {
        try {
            automation_for_thread();
            return {};
        } catch (const std::exception& e) {
            return e.what();
        }
    }

    // UI Automation knows the focus across processes.
    std::unique_ptr<UiElement> focused_element(std::uint32_t) override {
        ThreadAutomation& a = automation_for_thread();
        Com<IUIAutomationElement> element;
        check(a.automation->GetFocusedElementBuildCache(a.cache.get(), element.out()));
        return unless_own(std::move(element));
    }

    // The ancestor just below the desktop, in the control view.
    std::unique_ptr<UiElement> top_level_window(UiElement& element) override {
        ThreadAutomation& a = automation_for_thread();
        auto* start = dynamic_cast<UiaElement*>(&element);
        if (!start) return nullptr;
        Com<IUIAutomationElement> desktop;
        check(a.automation->GetRootElement(desktop.out()));
        if (!desktop) return nullptr;
        Com<IUIAutomationElement> below;
        check(a.walker->GetParentElement(start->com(), below.out()));
        // The desktop itself, or a window already.
        if (!below || same_element(*a.automation.get(), below.get(), desktop.get())) return nullptr;
        for (int level = 0; level < max_levels; ++level) {
            Com<IUIAutomationElement> above;
            check(a.walker->GetParentElement(below.get(), above.out()));
            if (!above) return nullptr;  // a tree without the desktop at its top
            if (same_element(*a.automation.get(), above.get(), desktop.get())) {
                Com<IUIAutomationElement> window;
                check(below->BuildUpdatedCache(a.cache.get(), window.out()));
                if (!window) return nullptr;
                return std::make_unique<UiaElement>(std::move(window));
            }
            below = std::move(above);
        }
        return nullptr;
    }

    // One FindAll over the whole subtree, in the provider's process, then
    // the depth of each match found by walking up from it: FindAll knows no
    // depth. Matches come in tree order, parents before their children.
    std::vector<FoundElement> find_all(UiElement& root, const ElementQuery& query, SearchBounds& bounds) override {
        ThreadAutomation& a = automation_for_thread();
        auto* top = dynamic_cast<UiaElement*>(&root);
        if (!top) return Accessibility::find_all(root, query, bounds);
        std::vector<FoundElement> found;
        if (bounds.max_depth < 1) return found;
        bounds.check_time();
        const Com<IUIAutomationCondition> condition = search_condition(*a.automation.get(), query);
        if (!condition) return found;
        Com<IUIAutomationElementArray> matches;
        check(
            top->com()->FindAllBuildCache(TreeScope_Descendants, condition.get(), a.search_cache.get(), matches.out()));
        if (!matches) return found;
        int count = 0;
        check(matches->get_Length(&count));
        DepthFinder depths(bounds.max_depth);
        for (int i = 0; i < count; ++i) {
            bounds.step();
            Com<IUIAutomationElement> element;
            check(matches->GetElement(i, element.out()));
            if (!element) continue;
            auto match = std::make_unique<UiaElement>(std::move(element), UiaElement::Read::search);
            const std::string control_type = match->control_type_name();
            // UI Automation has no condition for a part of the name.
            if (!query_matches(query, text_of(match->property(Property::Name)),
                               text_of(match->property(Property::AutomationId)), control_type,
                               text_of(match->property(Property::ClassName))))
                continue;
            const std::string id = match->runtime_id();
            match->com()->AddRef();
            Com<IUIAutomationElement> current(match->com());
            const auto up = [&]() -> DepthFinder::Step {
                Com<IUIAutomationElement> parent;
                check(a.raw_walker->GetParentElementBuildCache(current.get(), a.walk_cache.get(), parent.out()));
                if (!parent) return {DepthFinder::Step::none, {}};
                if (same_element(*a.automation.get(), parent.get(), top->com())) return {DepthFinder::Step::root, {}};
                std::string parent_id = cached_runtime_id(parent.get());
                current = std::move(parent);
                return {DepthFinder::Step::element, std::move(parent_id)};
            };
            if (!depths.depth(id, up, bounds)) continue;
            FoundElement result;
            result.runtime_id = id;
            result.rect = rect_of(match->property(Property::BoundingRectangle));
            result.control_type = control_type;
            result.element = std::move(match);
            found.push_back(std::move(result));
        }
        return found;
    }

private:
    // More levels than any real tree has: past them the walk is going round.
    static constexpr int max_levels = 1000;
};

}  // namespace

std::unique_ptr<UiElement> element_from_window(WindowHandle window) {
    ThreadAutomation& a = automation_for_thread();
    Com<IUIAutomationElement> element;
    check(a.automation->ElementFromHandleBuildCache(reinterpret_cast<UIA_HWND>(static_cast<std::uintptr_t>(window)),
                                                    a.cache.get(), element.out()));
    if (!element) return nullptr;
    return std::make_unique<UiaElement>(std::move(element));
}

}  // namespace ombrix::win32

namespace ombrix {

std::unique_ptr<Accessibility> make_platform_accessibility() {
    return std::make_unique<win32::UiaAccessibility>();
}

}  // namespace ombrix
