#include "recorder/element_probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "../lib/diagnostics_capture.h"
#include "platform/fake/fake_accessibility.h"

namespace ombrix {
namespace {

using Node = FakeAccessibility::Node;

Node node(std::string type, std::string name, ScreenRect hit = {}, int parent = -1) {
    Node n;
    n.control_type = std::move(type);
    n.properties[Property::Name] = std::move(name);
    n.hit = hit;
    n.parent = parent;
    return n;
}

class ElementInspectorTest : public ::testing::Test {
protected:
    std::optional<ElementInfo> inspect(int x, int y) {
        auto info = inspector.inspect_at(x, y);
        err = diagnostics.take();
        return info;
    }
    DiagnosticsCapture diagnostics;
    FakeAccessibility tree;
    ElementInspector inspector{tree};
    std::string err;
};

TEST_F(ElementInspectorTest, NothingAtThePointWritesNoLine) {
    EXPECT_FALSE(inspect(5, 5));
    EXPECT_EQ(err, "");
    EXPECT_EQ(tree.lookups(), 1);
}

TEST_F(ElementInspectorTest, ReadsPropertiesPatternsAndParents) {
    const int pane = tree.add(node("PaneControl", "painel"));
    const int window = tree.add(node("WindowControl", "Cadastro", {}, pane));
    Node group = node("GroupControl", "Dados", {}, window);
    group.properties[Property::AutomationId] = std::string("grp");
    group.properties[Property::ClassName] = std::string("GtkBox");
    group.properties[Property::FrameworkId] = std::string("gtk");
    const int group_index = tree.add(group);

    Node box = node("CheckBoxControl", "Aceito", {10, 10, 50, 30}, group_index);
    box.properties[Property::AutomationId] = std::string("accept");
    box.properties[Property::ClassName] = std::string("GtkCheckButton");
    box.properties[Property::FrameworkId] = std::string("gtk");
    box.properties[Property::LocalizedControlType] = std::string("caixa de seleção");
    box.properties[Property::ProcessId] = 4242LL;
    box.properties[Property::IsEnabled] = false;
    box.properties[Property::BoundingRectangle] = ScreenRect{10, 10, 50, 30};
    box.failing_properties = {Property::AriaRole};
    box.patterns = {Pattern::Value,  Pattern::Toggle, Pattern::ExpandCollapse, Pattern::RangeValue,
                    Pattern::Scroll, Pattern::Text,   Pattern::Window,         Pattern::Invoke};
    box.fields = {
        {PatternField::ValueValue, std::string("sim")},
        {PatternField::ValueIsReadOnly, true},
        {PatternField::ToggleState, 2LL},
        {PatternField::ExpandCollapseState, 3LL},
        {PatternField::RangeValue, 5.0},
        {PatternField::RangeMinimum, 0LL},
        {PatternField::RangeMaximum, 10.5},
        {PatternField::RangeSmallChange, 1.0},
        {PatternField::RangeLargeChange, 2.0},
        {PatternField::ScrollHorizontalPercent, 33.333},
        {PatternField::ScrollVerticalPercent, -1.0},
        {PatternField::ScrollHorizontalViewSize, 0.25},
        {PatternField::ScrollVerticalViewSize, 100.0},
        {PatternField::WindowCanMaximize, true},
        {PatternField::WindowCanMinimize, false},
        {PatternField::WindowIsModal, true},
        {PatternField::WindowIsTopmost, false},
        {PatternField::WindowInteractionState, 2LL},
        {PatternField::WindowVisualState, 0LL},
    };
    box.text = std::string(2000, 'x');
    tree.add(box);

    const auto info = inspect(20, 20);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, "Aceito");
    EXPECT_EQ(info->automation_id, "accept");
    EXPECT_EQ(info->control_type, "CheckBoxControl");
    EXPECT_EQ(info->class_name, "GtkCheckButton");
    EXPECT_EQ(info->framework_id, "gtk");
    EXPECT_EQ(info->localized_control_type, "caixa de seleção");
    EXPECT_EQ(info->process_id, 4242);
    EXPECT_EQ(info->aria_role, "");  // unreadable, not fatal
    EXPECT_FALSE(info->is_enabled);
    EXPECT_FALSE(info->is_offscreen);
    EXPECT_EQ(info->bounding_rect, (ScreenRect{10, 10, 50, 30}));
    EXPECT_EQ(info->value, "sim");
    EXPECT_TRUE(info->is_read_only);
    EXPECT_EQ(info->legacy_role, 0);

    const Json expected = Json::parse(R"({
        "toggle": "indeterminate", "expand_collapse": "leaf",
        "range_value": {"value": 5.0, "min": 0, "max": 10.5, "small_change": 1.0, "large_change": 2.0},
        "scroll": {"h_percent": 33.3, "v_percent": -1.0, "h_viewsize": 0.2, "v_viewsize": 100.0},
        "text_content": ")" + std::string(500, 'x') +
                                      R"(",
        "window": {"can_maximize": true, "can_minimize": false, "is_modal": true, "is_topmost": false,
                   "interaction_state": 2, "visual_state": 0},
        "invocable": true})");
    EXPECT_EQ(info->patterns, expected);
    // Keys in the table's order.
    std::vector<std::string> keys;
    for (const auto& item : info->patterns.items()) keys.push_back(item.key());
    EXPECT_THAT(keys, ::testing::ElementsAre("toggle", "expand_collapse", "range_value", "scroll", "text_content",
                                             "window", "invocable"));

    // The walk stops at the pane.
    ASSERT_EQ(info->parent_chain.size(), 2u);
    EXPECT_EQ(info->parent_chain[0], (ParentEntry{"Dados", "grp", "GroupControl", "GtkBox", "gtk"}));
    EXPECT_EQ(info->parent_chain[1], (ParentEntry{"Cadastro", "", "WindowControl", "", ""}));
    EXPECT_TRUE(std::regex_match(err, std::regex(R"(\[INSPECT\] \(20,20\) \d+ms name="Aceito" type="CheckBoxControl"\n)"
                                                 R"(\[LOCATE\] \(20,20\) \d+ms \d+ of \d+ verified, \d+ searches\n)")))
        << err;
}

// A password field's snapshot holds nothing of its content, not even a run
// of bullets as long as the password; a field that cannot say whether it is
// one is taken for one. Another field keeps its value and text.
TEST_F(ElementInspectorTest, APasswordFieldsSnapshotTellsNothingOfItsContent) {
    const int window = tree.add(node("WindowControl", "Entrar"));
    struct Case {
        const char* name;
        std::optional<bool> password;  // nothing: the property fails
        bool content_kept;
    };
    const Case cases[] = {{"a password field", true, false},
                          {"a field that cannot say", std::nullopt, false},
                          {"a plain field", false, true}};
    int x = 10;
    for (const auto& c : cases) {
        Node field = node("EditControl", "Senha", {x, 10, x + 40, 30}, window);
        if (c.password)
            field.properties[Property::IsPassword] = *c.password;
        else
            field.failing_properties = {Property::IsPassword};
        field.patterns = {Pattern::Value, Pattern::Text, Pattern::LegacyIAccessible};
        field.fields = {{PatternField::ValueValue, std::string("\u2022\u2022\u2022\u2022\u2022\u2022\u2022")},
                        {PatternField::LegacyValue, std::string("\u2022\u2022\u2022\u2022\u2022\u2022\u2022")}};
        field.text = "\u2022\u2022\u2022\u2022\u2022\u2022\u2022";
        tree.add(field);
        const auto info = inspect(x + 5, 15);
        x += 50;
        ASSERT_TRUE(info) << c.name;
        EXPECT_EQ(info->name, "Senha") << c.name;
        EXPECT_EQ(info->value.empty(), !c.content_kept) << c.name;
        EXPECT_EQ(info->legacy_value.empty(), !c.content_kept) << c.name;
        EXPECT_EQ(info->patterns.contains("text_content"), c.content_kept) << c.name;
    }
}

TEST_F(ElementInspectorTest, PatternRowsStandAlone) {
    Node n = node("ButtonControl", "OK", {0, 0, 100, 100});
    n.patterns = {Pattern::Toggle, Pattern::SelectionItem, Pattern::RangeValue, Pattern::Text, Pattern::Invoke};
    n.fields = {
        {PatternField::ToggleState, 7LL}, {PatternField::SelectionIsSelected, true}, {PatternField::RangeValue, 1.0}};
    n.failing_fields = {PatternField::RangeMaximum};  // the whole range entry is dropped
    n.text = "";                                      // an empty document adds nothing
    tree.add(n);
    const auto info = inspect(1, 1);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->patterns, Json::parse(R"({"toggle": "7", "is_selected": true, "invocable": true})"));
}

TEST_F(ElementInspectorTest, NoPatternsGivesAnEmptyMap) {
    tree.add(node("TextControl", "rótulo", {0, 0, 10, 10}));
    const auto info = inspect(1, 1);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->patterns.empty());
    EXPECT_TRUE(info->parent_chain.empty());
}

TEST_F(ElementInspectorTest, ParentChainLimitsAndFailures) {
    int parent = tree.add(node("WindowControl", "raiz"));
    for (int i = 0; i < 8; ++i) parent = tree.add(node("GroupControl", "g" + std::to_string(i), {}, parent));
    tree.add(node("ButtonControl", "fundo", {0, 0, 10, 10}, parent));
    auto info = inspect(1, 1);
    ASSERT_TRUE(info);
    ASSERT_EQ(info->parent_chain.size(), 5u);
    EXPECT_EQ(info->parent_chain[0].name, "g7");
    EXPECT_EQ(info->parent_chain[4].name, "g3");

    // A parent that cannot be walked past keeps what was gathered.
    Node broken = node("GroupControl", "quebrado", {}, -1);
    broken.parent_fails = true;
    const int b = tree.add(broken);
    tree.add(node("ButtonControl", "b", {20, 20, 30, 30}, b));
    info = inspect(21, 21);
    ASSERT_TRUE(info);
    ASSERT_EQ(info->parent_chain.size(), 1u);
    EXPECT_EQ(info->parent_chain[0].name, "quebrado");

    // A parent without a control type ends the walk.
    const int untyped = tree.add(node("", "sem tipo"));
    tree.add(node("ButtonControl", "c", {40, 40, 50, 50}, untyped));
    info = inspect(41, 41);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->parent_chain.empty());
}

TEST_F(ElementInspectorTest, FailuresOfTheMainReadsEndTheInspection) {
    Node n = node("ButtonControl", "OK", {0, 0, 10, 10});
    n.failing_properties = {Property::ClassName};
    tree.add(n);
    EXPECT_FALSE(inspect(1, 1));
    EXPECT_TRUE(std::regex_match(err, std::regex(R"(\[INSPECT\] \(1,1\) \d+ms FAILED: property failed\n)"))) << err;

    Node m = node("ButtonControl", "OK", {20, 0, 30, 10});
    m.control_type_fails = true;
    tree.add(m);
    EXPECT_FALSE(inspect(21, 1));
    EXPECT_THAT(err, ::testing::HasSubstr("FAILED"));

    tree.set_lookup_failing(true);
    EXPECT_FALSE(inspect(1, 1));
    EXPECT_THAT(err, ::testing::HasSubstr("(1,1)"));
    EXPECT_THAT(err, ::testing::HasSubstr("FAILED"));
    // The lock was released: the next inspection runs.
    tree.set_lookup_failing(false);
    EXPECT_FALSE(inspect(500, 500));
}

TEST_F(ElementInspectorTest, OneInspectionAtATimeAndThreadsPreparedOnce) {
    tree.add(node("ButtonControl", "OK", {0, 0, 10, 10}));
    tree.set_delay(std::chrono::milliseconds(30));
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 3; ++i) EXPECT_TRUE(inspector.inspect_at(1, 1));
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(tree.most_concurrent(), 1);
    EXPECT_EQ(tree.initialized_threads(), 3);
}

// A check of the typing field does not wait for a click's locator searches:
// they give way at their next element.
TEST_F(ElementInspectorTest, AFieldCheckGoesBeforeLocatorSearches) {
    const int window = tree.add(node("WindowControl", "Cadastro"));
    Node field = node("EditControl", "Senha", {0, 0, 10, 10}, window);
    field.properties[Property::IsPassword] = true;
    const int field_index = tree.add(field);
    for (int i = 0; i < 200; ++i) tree.add(node("EditControl", "", {}, window));
    tree.set_focused(field_index);
    LocatorLimits limits;
    limits.time = std::chrono::minutes(1);
    inspector.set_locators(true, limits);
    // Each element of the window is looked at slowly: 200 x 20 ms.
    tree.set_children_delay(std::chrono::milliseconds(20));

    std::atomic<bool> inspected{false};
    std::thread click([&] {
        inspector.inspect_at(5, 5, "Cadastro");
        inspected = true;
    });
    while (tree.children_listed() < 3) std::this_thread::yield();  // the searches are under way
    const auto typing = inspector.typing_field(0, std::nullopt);
    EXPECT_FALSE(inspected);  // it did not wait for them
    ASSERT_TRUE(typing);
    EXPECT_TRUE(typing->is_password);
    tree.close_all();  // ends the searches
    click.join();
    diagnostics.take();
}

}  // namespace
}  // namespace ombrix
