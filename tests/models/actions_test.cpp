#include "models/actions.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

namespace ombrix {
namespace {

std::shared_ptr<RecordedAction> click_at(int x, int y, std::string title = "") {
    auto a = std::make_shared<RecordedAction>(ActionType::CLICK);
    a->x = x;
    a->y = y;
    a->window_title = std::move(title);
    return a;
}

std::shared_ptr<const ElementInfo> element(std::string name, std::string id, std::string type, std::string cls) {
    auto e = std::make_shared<ElementInfo>();
    e->name = std::move(name);
    e->automation_id = std::move(id);
    e->control_type = std::move(type);
    e->class_name = std::move(cls);
    return e;
}

TEST(ActionTypeTest, ValuesAndLabelCodesRoundTrip) {
    const std::pair<ActionType, std::pair<const char*, const char*>> table[] = {
        {ActionType::CLICK, {"click", "[CLK]"}},
        {ActionType::DOUBLE_CLICK, {"double_click", "[DBL]"}},
        {ActionType::RIGHT_CLICK, {"right_click", "[RCK]"}},
        {ActionType::TYPE_TEXT, {"type_text", "[TXT]"}},
        {ActionType::PRESS_KEYS, {"press_keys", "[KEY]"}},
        {ActionType::SCROLL, {"scroll", "[SCR]"}},
        {ActionType::WAIT, {"wait", "[WAI]"}},
        {ActionType::APP_OPENED, {"app_opened", "[APP]"}},
        {ActionType::WINDOW_FOCUS, {"window_focus", "[WIN]"}},
        {ActionType::CLIPBOARD, {"clipboard", "[CLB]"}},
    };
    for (const auto& [type, names] : table) {
        EXPECT_EQ(action_type_value(type), names.first);
        EXPECT_EQ(action_label_code(type), names.second);
        EXPECT_EQ(action_type_from_value(names.first), type);
    }
    EXPECT_EQ(action_label_code(static_cast<ActionType>(42)), "[???]");
    EXPECT_FALSE(action_type_from_value("Click"));
    EXPECT_FALSE(action_type_from_value(""));
}

TEST(ElementInfoTest, BestLocatorTakesTheFirstRuleThatApplies) {
    struct Case {
        const char *name, *id, *type, *cls, *expected;
    };
    const Case cases[] = {
        {"Salvar", "btnSalvar", "ButtonControl", "Button", "id:btnSalvar"},
        {"Salvar", "", "ButtonControl", "Button", "name:Salvar and type:ButtonControl"},
        {"Salvar e fechar", "", "", "Button", "name:Salvar e fechar"},
        {"", "", "ButtonControl", "System.Windows.Forms.Button",
         "class:System.Windows.Forms.Button and type:ButtonControl"},
        {"", "", "", "Button", ""},
        {"", "", "ButtonControl", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(element(c.name, c.id, c.type, c.cls)->best_locator(), c.expected) << c.expected;
}

TEST(RecordedActionTest, ClickTargetDescriptions) {
    const std::string forty(40, 'a');
    struct Case {
        std::shared_ptr<const ElementInfo> el;
        std::string title;
        std::string expected;
    };
    const Case cases[] = {
        {element("Salvar", "btnSalvar", "ButtonControl", ""), "", "Click Button [btnSalvar]"},
        {element("", "btnSalvar", "", ""), "", "Click [btnSalvar]"},
        {element(forty, "", "ButtonControl", ""), "", "Click Button \"" + forty + "\""},
        {element(forty + "b", "", "", ""), "", "Click \"" + forty + "...\""},
        {element("", "", "ButtonControl", "System.Windows.Forms.Button"), "", "Click Button .Button"},
        {element("", "", "", "NoDotsButALongClassNameOfThirtyChars"), "", "Click .NoDotsButALongClassNameOf"},
        {element("", "", "PaneControl", ""), "Calculadora", "Click Pane (120, 340)"},
        {element("", "", "", ""), "Calculadora", "Click (120, 340) em Calculadora..."},
        {nullptr, "Calculadora", "Click (120, 340) em Calculadora..."},
        {nullptr, "", "Click (120, 340)"},
        {nullptr, "Uma janela com um título bem comprido", "Click (120, 340) em Uma janela com um título ..."},
        {element("", "x", "ControlFooControl", ""), "", "Click Foo [x]"},
    };
    for (const auto& c : cases) {
        auto a = click_at(120, 340, c.title);
        if (c.el) a->set_element(c.el);
        EXPECT_EQ(a->display_text(), c.expected);
    }
}

TEST(RecordedActionTest, DescriptionsPerType) {
    auto make = [](ActionType type) { return std::make_shared<RecordedAction>(type, 0.0); };
    auto typed = make(ActionType::TYPE_TEXT);
    typed->text = "linha \"um\"\ndois";
    EXPECT_EQ(typed->display_text(), "Type \"linha \"um\"\ndois\"");
    typed->is_variable = true;
    typed->variable_name = "cpf_cliente";
    EXPECT_EQ(typed->display_text(), "Type \"${cpf_cliente}\"");

    auto keys = make(ActionType::PRESS_KEYS);
    keys->keys = {"ctrl", "shift", "s"};
    EXPECT_EQ(action_line(*keys), "[KEY] Press ctrl + shift + s");

    auto scroll = make(ActionType::SCROLL);
    EXPECT_EQ(scroll->display_text(), "Scroll down");
    scroll->text = "up";
    EXPECT_EQ(scroll->display_text(), "Scroll up");

    auto wait = make(ActionType::WAIT);
    EXPECT_EQ(wait->display_text(), "Wait 2.0s");
    wait->wait_seconds = 0.1;
    EXPECT_EQ(wait->display_text(), "Wait 0.1s");
    wait->wait_seconds = 100000;
    EXPECT_EQ(wait->display_text(), "Wait 100000.0s");

    const std::string long_title(50, 'x');
    auto app = make(ActionType::APP_OPENED);
    app->window_title = long_title;
    EXPECT_EQ(app->display_text(), "App aberto: \"" + long_title + "\"");

    auto focus = make(ActionType::WINDOW_FOCUS);
    focus->window_title = std::string(35, 'a');
    EXPECT_EQ(focus->display_text(), "Foco: \"" + std::string(35, 'a') + "\"");
    focus->window_title = std::string(35, 'a') + "é";
    EXPECT_EQ(focus->display_text(), "Foco: \"" + std::string(35, 'a') + "...\"");

    auto clip = make(ActionType::CLIPBOARD);
    clip->text = std::string(30, 'c');
    EXPECT_EQ(clip->display_text(), "Clipboard: \"" + std::string(30, 'c') + "\"");
    // Thirty-one characters of two bytes each: the cut never splits one.
    clip->text.clear();
    for (int i = 0; i < 31; ++i) clip->text += "ç";
    std::string thirty;
    for (int i = 0; i < 30; ++i) thirty += "ç";
    EXPECT_EQ(clip->display_text(), "Clipboard: \"" + thirty + "...\"");
}

TEST(RecordedActionTest, ElementIsPublishedOnceAndReadersSeeAllOrNothing) {
    auto a = click_at(1, 2);
    EXPECT_EQ(a->element(), nullptr);
    std::thread writer([&] { EXPECT_TRUE(a->set_element(element("Nome", "id1", "EditControl", "Edit"))); });
    for (int i = 0; i < 1000; ++i) {
        if (const auto el = a->element()) {
            EXPECT_EQ(el->automation_id, "id1");
            EXPECT_EQ(el->name, "Nome");
        }
    }
    writer.join();
    EXPECT_FALSE(a->set_element(element("Outro", "id2", "", "")));
    EXPECT_EQ(a->element()->automation_id, "id1");
}

TEST(FormatFloatTest, ShortestRoundTripInPositionalOrENotation) {
    const std::pair<double, const char*> cases[] = {
        {2.0, "2.0"},
        {0.1, "0.1"},
        {0.85, "0.85"},
        {100000.0, "100000.0"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {1e-4, "0.0001"},
        {1e-5, "1e-05"},
        {1.2345e-7, "1.2345e-07"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1700000000.25, "1700000000.25"},
        {-0.0, "-0.0"},
        {-2.5, "-2.5"},
        {123456789012345678.0, "1.2345678901234568e+17"},
        {-1e-300, "-1e-300"},
        {12.5, "12.5"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(format_float(value), text);
    EXPECT_EQ(format_float(std::numeric_limits<double>::quiet_NaN()), "null");
}

TEST(RecordedActionTest, DefaultsAndTimestamp) {
    const double before = now_seconds();
    RecordedAction a(ActionType::CLICK);
    EXPECT_GE(a.timestamp, before);
    EXPECT_LE(a.timestamp, now_seconds());
    EXPECT_EQ(a.wait_seconds, 2.0);
    EXPECT_FALSE(a.window_rect);
    EXPECT_FALSE(a.is_variable);
    ElementInfo e;
    EXPECT_TRUE(e.is_enabled);
    EXPECT_FALSE(e.is_offscreen);
    EXPECT_TRUE(e.patterns.is_object() && e.patterns.empty());
}

}  // namespace
}  // namespace ombrix
