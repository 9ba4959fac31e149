#include "recorder/locators.h"

#include <gtest/gtest.h>

#include <map>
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
            if (const auto index = reported_indices.find(static_cast<int>(i)); index != reported_indices.end())
                n.reported_index = index->second;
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
    std::set<int> failing_listing;        // rows whose children cannot be listed
    std::map<int, int> reported_indices;  // rows that give a wrong index in their parent
};

using Candidates = std::vector<LocatorCandidate>;

}  // namespace

void PrintTo(const LocatorCandidate& candidate, std::ostream* out) {
    *out << candidate.locator << " matches=" << (candidate.matches ? std::to_string(*candidate.matches) : "null");
}

namespace {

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

// A window with a toolbar and, in a pane named "Lista", a table of `rows`
// one-column rows, as GTK shows a list: the table's children are its
// header and its cells. `extra` rows go before the cells. Gives the index
// of the first cell; row r's (from 0) is that plus r.
int add_table_window(FakeWindow& w, int rows, const std::string& table_id = "", const std::vector<Row>& extra = {}) {
    std::vector<Row> layout{{-1, "Window", "Clientes", "", ""}, {0, "ToolBar", "", "", ""},
                            {1, "Button", "Novo", "", ""},      {0, "Pane", "Lista", "", ""},
                            {3, "Table", "", table_id, ""},     {4, "Header", "Nome", "", ""}};
    layout.insert(layout.end(), extra.begin(), extra.end());
    const int first_cell = static_cast<int>(layout.size());
    for (int r = 0; r < rows; ++r) layout.push_back({4, "DataItem", "Cliente " + std::to_string(r + 1), "", ""});
    w.build(layout);
    return first_cell;
}

// A cell of a table too big to search: its own search stops at the table,
// and it is told by its place, below the table that its type alone finds
// first and from the window. Both are walked, not searched: the rows are
// never listed.
TEST(LocatorsTest, ACellOfABigTableIsToldByItsPlace) {
    FakeWindow w;
    const int first = add_table_window(w, 1500);
    const LocatorResult result = w.locate(first + 2);
    EXPECT_EQ(result.candidates, (Candidates{{R"(name:"Cliente 3" and type:DataItem)", std::nullopt},
                                             {"type:Table > path:4", 1},
                                             {"path:2|1|4", 1}}));
    EXPECT_EQ(result.note, "");
    EXPECT_LT(w.tree.children_listed(), 10);  // the window's few elements, not the rows

    // The table itself, clicked: its own locator, first where it is.
    EXPECT_EQ(w.locate(4).candidates, (Candidates{{"type:Table", 1}, {"path:2|1", 1}}));

    // A button beside it: its search stops at the table without listing
    // the rows, and the path from the window is walked instead.
    const int listed = w.tree.children_listed();
    const LocatorResult button = w.locate(2);
    EXPECT_EQ(button.candidates, (Candidates{{"name:Novo and type:Button", std::nullopt}, {"path:1|1", 1}}));
    EXPECT_EQ(button.note, "");
    EXPECT_LT(w.tree.children_listed() - listed, 10);

    // A table the bound can afford is searched as before.
    FakeWindow small;
    const int small_first = add_table_window(small, 20);
    LocatorLimits limits;
    limits.big_container = 21;
    EXPECT_EQ(small.locate(small_first + 2, "Clientes", limits).candidates,
              (Candidates{{R"(name:"Cliente 3" and type:DataItem)", 1},
                          {R"(name:Lista and type:Pane > name:"Cliente 3" and type:DataItem)", 1}}));
}

// With a second table in the window, the path starts at the nearest
// container that its own locator finds first: the table by a stable id,
// else the pane by its name.
TEST(LocatorsTest, ThePathStartsAtTheNearestContainerFoundFirst) {
    const std::vector<Row> second_table{{0, "Group", "Fornecedores", "", ""}, {6, "Table", "", "", ""}};
    struct Case {
        std::string table_id;
        std::string chained;
    };
    for (const auto& c : std::vector<Case>{{"gridPessoas", "id:gridPessoas > path:3"},
                                           {"40213", "name:Lista and type:Pane > path:1|3"},
                                           {"", "name:Lista and type:Pane > path:1|3"}}) {
        FakeWindow w;
        const int first = add_table_window(w, 30, c.table_id, second_table);
        LocatorLimits limits;
        limits.big_container = 10;
        EXPECT_EQ(
            w.locate(first + 1, "Clientes", limits).candidates,
            (Candidates{{R"(name:"Cliente 2" and type:DataItem)", std::nullopt}, {c.chained, 1}, {"path:2|1|3", 1}}))
            << c.table_id;
    }
}

// A toolkit that gives a wrong index: the walk lands on another row, or
// nowhere, and nothing is verified. A bound already passed stops the walk.
TEST(LocatorsTest, APathIsVerifiedOnlyWhereItsWalkLands) {
    LocatorLimits limits;
    limits.big_container = 10;
    struct Case {
        int reported_index;
        std::optional<int> matches;
    };
    for (const auto& c : std::vector<Case>{{7, std::nullopt}, {500, 0}}) {
        FakeWindow w;
        w.reported_indices[6 + 2] = c.reported_index;  // the third row's cell
        add_table_window(w, 30);
        const LocatorResult result = w.locate(6 + 2, "Clientes", limits);
        EXPECT_EQ(result.candidates,
                  (Candidates{{R"(name:"Cliente 3" and type:DataItem)", std::nullopt},
                              {"type:Table > path:" + std::to_string(c.reported_index + 1), c.matches},
                              {"path:2|1|" + std::to_string(c.reported_index + 1), c.matches}}))
            << c.reported_index;
        EXPECT_EQ(result.note, "nenhum localizador encontra só este elemento na janela");
    }
    FakeWindow late;
    add_table_window(late, 30);
    limits.since = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    const LocatorResult result = late.locate(6 + 2, "Clientes", limits);
    EXPECT_EQ(result.candidates, (Candidates{{R"(name:"Cliente 3" and type:DataItem)", std::nullopt}}));
    EXPECT_EQ(result.note, "o tempo ou o limite de elementos da verificação acabou");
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
