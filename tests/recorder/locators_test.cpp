#include "recorder/locators.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "platform/fake/fake_accessibility.h"

namespace ombrix {
namespace {

// One element of a fake window: its parent's row (-1 for the window), its
// control type (without "Control"), name, AutomationId and class.
struct Row {
    int parent;
    std::string type;
    std::string name;
    std::string id;
    std::string cls;
};

struct FakeWindow {
    // Builds the rows; row i is node i, each with a rectangle of its own.
    void build(const std::vector<Row>& rows) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const Row& row = rows[i];
            FakeAccessibility::Node n;
            n.control_type = row.type + "Control";
            n.parent = row.parent;
            n.properties[Property::Name] = row.name;
            n.properties[Property::AutomationId] = row.id;
            n.properties[Property::ClassName] = row.cls;
            const int offset = static_cast<int>(i) * 10;
            n.properties[Property::BoundingRectangle] = ScreenRect{offset, offset, offset + 5, offset + 5};
            n.without_runtime_id = without_runtime_ids;
            n.children_fail = failing_listing.count(static_cast<int>(i)) > 0;
            tree.add(std::move(n));
        }
    }
    ElementInfo info_of(int index) {
        const auto& n = tree.node(index);
        ElementInfo info;
        info.name = std::get<std::string>(n.properties.at(Property::Name));
        info.automation_id = std::get<std::string>(n.properties.at(Property::AutomationId));
        info.class_name = std::get<std::string>(n.properties.at(Property::ClassName));
        info.control_type = n.control_type;
        info.bounding_rect = std::get<ScreenRect>(n.properties.at(Property::BoundingRectangle));
        return info;
    }
    LocatorResult locate(int index, const std::string& title = "Cadastro", LocatorLimits limits = {}) {
        auto element = tree.element(index);
        return find_locators(tree, *element, info_of(index), title, limits);
    }

    FakeAccessibility tree;
    bool without_runtime_ids = false;
    std::set<int> failing_listing;  // rows whose children cannot be listed
};

using Candidates = std::vector<LocatorCandidate>;

TEST(LocatorsTest, TwoOkButtonsInDifferentGroups) {
    FakeWindow w;
    w.build({{-1, "Window", "Cadastro", "", ""},
             {0, "Group", "Cliente", "", ""},
             {1, "Button", "OK", "", "GtkButton"},
             {0, "Group", "Fornecedor", "", ""},
             {3, "Button", "OK", "", "GtkButton"}});
    const LocatorResult result = w.locate(4);
    EXPECT_EQ(result.candidates, (Candidates{{"name:OK and type:Button", 2},
                                             {"name:OK and type:Button and class:GtkButton", 2},
                                             {"name:Fornecedor and type:Group > name:OK and type:Button", 1},
                                             {"name:OK and type:Button and index:2", 1}}));
    EXPECT_EQ(result.note, "");
    // The first button's own place.
    EXPECT_EQ(w.locate(2).candidates.back(), (LocatorCandidate{"name:OK and type:Button and index:1", 1}));
}

// As in a GTK form: entries without names or ids, in unnamed fillers.
TEST(LocatorsTest, ThreeUnnamedEditFields) {
    FakeWindow w;
    w.build({{-1, "Window", "Cadastro", "", ""},
             {0, "Pane", "", "", ""},
             {1, "Edit", "", "", ""},
             {1, "Edit", "", "", ""},
             {1, "Edit", "", "", ""}});
    const LocatorResult result = w.locate(3);
    EXPECT_EQ(result.candidates, (Candidates{{"type:Edit", 3}, {"type:Edit and index:2", 1}}));
    // Without runtime ids, the rectangle and the type tell them apart.
    FakeWindow other;
    other.without_runtime_ids = true;
    other.build({{-1, "Window", "Cadastro", "", ""}, {0, "Edit", "", "", ""}, {0, "Edit", "", "", ""}});
    EXPECT_EQ(other.locate(2).candidates, (Candidates{{"type:Edit", 2}, {"type:Edit and index:2", 1}}));
}

TEST(LocatorsTest, AUniqueIdComesFirstAndTwoVerifiedAreEnough) {
    FakeWindow w;
    w.build({{-1, "Window", "Cadastro", "", ""},
             {0, "Group", "Dados", "", ""},
             {1, "Edit", "CPF", "txtCpf", ""},
             {1, "Edit", "Nome", "txtNome", ""}});
    const LocatorResult result = w.locate(2);
    EXPECT_EQ(result.candidates, (Candidates{{"id:txtCpf", 1}, {"name:CPF and type:Edit", 1}}));
    EXPECT_EQ(result.searches, 2);
}

TEST(LocatorsTest, GeneratedIdsAreNoCandidates) {
    FakeWindow w;
    for (const std::string id : {"40213", "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}",
                                 "3f2504e0-4f89-11d3-9a0c-0305e82c3301", "panel_Cadastro_7"}) {
        FakeWindow t;
        t.build({{-1, "Window", "Cadastro", "", ""}, {0, "Button", "Salvar", id, ""}});
        EXPECT_EQ(t.locate(1).candidates, (Candidates{{"name:Salvar and type:Button", 1}})) << id;
    }
    EXPECT_FALSE(looks_generated_id("btnSalvar", "Cadastro"));
    EXPECT_FALSE(looks_generated_id("x1", ""));
}

TEST(LocatorsTest, NamesWithBlanksAndQuotes) {
    FakeWindow w;
    struct Case {
        std::string name;
        std::string locator;
    };
    for (const auto& c : std::vector<Case>{
             {"Salvar como", R"(name:"Salvar como" and type:Button)"},
             {"Data: hoje", R"(name:"Data: hoje" and type:Button)"},
             {"Endereço", "name:Endereço and type:Button"},
             {R"(Disse "olá" e saiu)", R"(subname:"e saiu" and type:Button)"},
             {"Don't save", R"(subname:"t save" and type:Button)"},
             {"A > B", "subname:A and type:Button"},
             {" OK ", "subname:OK and type:Button"},
         }) {
        FakeWindow t;
        t.build({{-1, "Window", "Cadastro", "", ""}, {0, "Button", c.name, "", ""}});
        EXPECT_EQ(t.locate(1).candidates, (Candidates{{c.locator, 1}})) << c.name;
    }
}

TEST(LocatorsTest, TheClassAloneSettlesIt) {
    FakeWindow w;
    w.build({{-1, "Window", "Cadastro", "", ""},
             {0, "Button", "Abrir", "", "ToolButton"},
             {0, "Button", "Abrir", "", "PushButton"}});
    EXPECT_EQ(w.locate(2).candidates, (Candidates{{"name:Abrir and type:Button", 2},
                                                  {"name:Abrir and type:Button and class:PushButton", 1},
                                                  {"name:Abrir and type:Button and index:2", 1}}));
}

TEST(LocatorsTest, OneElementFoundThatIsAnotherIsNotVerified) {
    FakeWindow w;
    // The clicked field lies deeper than the search reaches; its twin does not.
    w.build({{-1, "Window", "Cadastro", "", ""},
             {0, "Edit", "Nome", "", ""},
             {0, "Pane", "", "", ""},
             {2, "Edit", "Nome", "", ""}});
    LocatorLimits limits;
    limits.max_depth = 1;
    EXPECT_EQ(w.locate(3, "Cadastro", limits).candidates, (Candidates{{"name:Nome and type:Edit", std::nullopt}}));
}

TEST(LocatorsTest, TimeRunsOutAndNothingIsDropped) {
    FakeWindow w;
    w.build({{-1, "Window", "Cadastro", "", ""}, {0, "Button", "OK", "ok", ""}});
    w.tree.set_children_delay(std::chrono::milliseconds(30));
    LocatorLimits limits;
    limits.time = std::chrono::milliseconds(10);
    const LocatorResult result = w.locate(1, "Cadastro", limits);
    EXPECT_EQ(result.candidates, (Candidates{{"id:ok", std::nullopt}, {"name:OK and type:Button", std::nullopt}}));
    EXPECT_EQ(result.note, "o tempo ou o limite de elementos da verificação acabou");

    w.tree.set_children_delay(std::chrono::milliseconds(0));
    limits = {};
    limits.max_nodes = 1;  // enough for the first search only
    const LocatorResult partly = w.locate(1, "Cadastro", limits);
    EXPECT_EQ(partly.candidates, (Candidates{{"id:ok", 1}, {"name:OK and type:Button", std::nullopt}}));
    EXPECT_EQ(partly.note, "");  // one was verified

    // The bound runs from the click, and waits for other inspections count
    // against it: nothing is verified after it, whatever held the checks up.
    const Candidates unverified{{"id:ok", std::nullopt}, {"name:OK and type:Button", std::nullopt}};
    limits = {};
    limits.since = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    EXPECT_EQ(w.locate(1, "Cadastro", limits).candidates, unverified);
    limits = {};
    limits.time = std::chrono::milliseconds(10);
    limits.pause_point = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
    const LocatorResult paused = w.locate(1, "Cadastro", limits);
    EXPECT_EQ(paused.candidates, unverified);
    EXPECT_EQ(paused.note, "o tempo ou o limite de elementos da verificação acabou");
}

TEST(LocatorsTest, AWindowThatClosedBeforeTheCheck) {
    FakeWindow w;
    w.build({{-1, "Window", "Cadastro", "", ""}, {0, "Button", "OK", "", ""}});
    w.tree.close_all();
    const LocatorResult result = w.locate(1);
    EXPECT_EQ(result.candidates, (Candidates{{"name:OK and type:Button", std::nullopt}}));
    EXPECT_EQ(result.note, "a janela não respondeu ou fechou antes da verificação");

    // A window clicked itself has no window above it to search.
    FakeWindow top;
    top.build({{-1, "Window", "Cadastro", "", ""}});
    EXPECT_EQ(top.locate(0).note, "a janela do elemento não foi encontrada");

    FakeWindow listing_fails;
    listing_fails.failing_listing = {0};
    listing_fails.build({{-1, "Window", "Cadastro", "", ""}, {0, "Button", "OK", "", ""}});
    const LocatorResult failed = listing_fails.locate(1);
    EXPECT_EQ(failed.candidates, (Candidates{{"name:OK and type:Button", std::nullopt}}));
    EXPECT_EQ(failed.note, "a janela não respondeu ou fechou antes da verificação");
}

TEST(WindowLocatorTest, PrefersTheExecutableThenClassThenAStablePartOfTheTitle) {
    struct Case {
        const char* what;
        std::vector<WindowFacts> windows;
        std::string expected;  // for window 1
    };
    const std::vector<Case> cases = {
        {"alone", {{1, "zenity", "Zenity", "Cadastro"}, {2, "xterm", "XTerm", "bash"}}, "executable:zenity"},
        {"class", {{1, "app.exe", "Main", "A"}, {2, "app.exe", "Dialog", "B"}}, "executable:app.exe and class:Main"},
        {"stable title part",
         {{1, "app.exe", "W", "Relatório 3 - Vendas"}, {2, "app.exe", "W", "Relatório 4 - Compras"}},
         "executable:app.exe and subname:Vendas"},
        {"whole title",
         {{1, "notepad.exe", "Notepad", "a.txt - Bloco de Notas"},
          {2, "notepad.exe", "Notepad", "b.txt - Bloco de Notas"}},
         R"(executable:notepad.exe and name:"a.txt - Bloco de Notas")"},
        {"no unique one", {{1, "app.exe", "W", "Sem título"}, {2, "app.exe", "W", "Sem título"}}, ""},
        {"executable unknown", {{1, "", "W", "A"}}, ""},
        {"window gone", {{2, "app.exe", "W", "A"}}, ""},
        {"blank in the executable", {{1, "Meu App.exe", "W", "A"}}, R"(executable:"Meu App.exe")"},
    };
    for (const auto& c : cases) EXPECT_EQ(window_locator(c.windows, 1), c.expected) << c.what;
}

}  // namespace
}  // namespace ombrix
