#include "platform/win32/uia_accessibility.h"

#include <cstdio>
#include <vector>

#include "platform/win32/uia_declarations.h"
#include "utils/wide_text.h"

namespace ombrix::win32 {

std::string hresult_text(long hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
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

// Per inspection worker: the automation object, the cache request and the
// control view walker, made once on the thread that uses them.
struct ThreadAutomation {
    Com<IUIAutomation> automation;
    Com<IUIAutomationCacheRequest> cache;
    Com<IUIAutomationTreeWalker> walker;
};

thread_local ThreadAutomation* thread_automation = nullptr;

ThreadAutomation& automation_for_thread() {
    if (thread_automation) return *thread_automation;
    auto* made = new ThreadAutomation();  // lives as long as its thread's apartment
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
    check(made->automation->get_ControlViewWalker(made->walker.out()));
    thread_automation = made;
    return *made;
}

class UiaElement : public UiElement {
public:
    explicit UiaElement(Com<IUIAutomationElement> element) : _element(std::move(element)) {}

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

private:
    UiValue _cached(PROPERTYID id) {
        Variant value;
        check(_element->GetCachedPropertyValueEx(id, TRUE, &value.v));
        return to_value(value.v);
    }

    Com<IUIAutomationElement> _element;
};

class UiaAccessibility : public Accessibility {
public:
    void initialize_thread() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }

    std::unique_ptr<UiElement> element_from_point(int x, int y) override {
        ThreadAutomation& a = automation_for_thread();
        Com<IUIAutomationElement> element;
        check(a.automation->ElementFromPointBuildCache(POINT{x, y}, a.cache.get(), element.out()));
        if (!element) return nullptr;
        return std::make_unique<UiaElement>(std::move(element));
    }

    // UI Automation knows the focus across processes.
    std::unique_ptr<UiElement> focused_element(std::uint32_t) override {
        ThreadAutomation& a = automation_for_thread();
        Com<IUIAutomationElement> element;
        check(a.automation->GetFocusedElementBuildCache(a.cache.get(), element.out()));
        if (!element) return nullptr;
        return std::make_unique<UiaElement>(std::move(element));
    }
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
