#include "ui/action_list_widget.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <vector>

#include "ui/action_list_model.h"
#include "ui/action_row_delegate.h"
#include "ui/thumbnail_cache.h"
#include "ui/variable_dialog.h"
#include "ui_fixtures.h"

namespace ombrix::ui {
namespace {

using testing::find_top_level;
using testing::make_action;
using testing::with_element;
using testing::write_png;

class ActionListTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("ombrix_list_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void show(ActionListWidget& list) {
        list.resize(700, 420);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    }
    QPoint button_centre(ActionListWidget& list, int row, bool variable) {
        const QRect item = list.view()->visualRect(list.model().index(row));
        const RowGeometry g = ActionRowDelegate::geometry(item);
        return (variable ? g.variable_button : g.delete_button).center();
    }
    void click(ActionListWidget& list, int row, bool variable) {
        QTest::mouseClick(list.view()->viewport(), Qt::LeftButton, {}, button_centre(list, row, variable));
    }
    // The colour at the centre of a row's thumbnail as the list draws it.
    QColor thumbnail_colour(ActionListWidget& list, int row) {
        const QImage shot = list.view()->viewport()->grab().toImage();
        const RowGeometry g = ActionRowDelegate::geometry(list.view()->visualRect(list.model().index(row)));
        return shot.pixelColor(g.thumbnail.center() * shot.devicePixelRatio());
    }

    std::filesystem::path dir;
};

TEST_F(ActionListTest, HeaderTextsAndRowsFollowTheRecording) {
    ActionListWidget list;
    EXPECT_EQ(list.count_text(), QStringLiteral("Ações Gravadas (0)"));
    EXPECT_TRUE(list.showing_empty_text());

    Recording empty;
    list.set_actions(&empty);
    EXPECT_EQ(list.count_text(), QStringLiteral("Acoes Gravadas (0)"));
    EXPECT_TRUE(list.showing_empty_text());

    Recording recording;
    recording.add_action(make_action(ActionType::CLICK));
    recording.add_action(make_action(ActionType::TYPE_TEXT, "ana@exemplo.com"));
    recording.add_action(make_action(ActionType::WAIT));
    list.set_actions(&recording);
    EXPECT_EQ(list.count_text(), QStringLiteral("Acoes Gravadas (3)"));
    EXPECT_FALSE(list.showing_empty_text());
    ASSERT_EQ(list.row_count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list.model().row(i).description,
                  QString::fromStdString(action_line(*recording.action_at(static_cast<std::size_t>(i)))));
    EXPECT_FALSE(list.model().row(0).typed_text);
    EXPECT_TRUE(list.model().row(1).typed_text);
    EXPECT_FALSE(list.model().row(2).typed_text);
}

TEST_F(ActionListTest, RowTexts) {
    struct Case {
        ActionPtr action;
        QString element;
        QString window;
        QString variable_button;
    };
    auto marked = make_action(ActionType::TYPE_TEXT, "x");
    marked->is_variable = true;
    marked->variable_name = "EMAIL";
    const std::vector<Case> cases = {
        {with_element(make_action(ActionType::CLICK, {}, "Bloco de Notas"), "ButtonControl", "OK", "btnOk"),
         "ButtonControl | \"OK\" | id:btnOk", "Bloco de Notas", "Var"},
        {with_element(make_action(ActionType::CLICK), "ButtonControl", "", "btnOk"), "ButtonControl | id:btnOk", "",
         "Var"},
        {with_element(make_action(ActionType::CLICK), "", "", ""), "", "", "Var"},
        {make_action(ActionType::TYPE_TEXT, "abc"), "", "", "Var"},
        {marked, "", "", "$  EMAIL"},
    };
    for (const Case& c : cases) {
        const ActionRowData row = describe_action_row(*c.action);
        EXPECT_EQ(row.element_line, c.element);
        EXPECT_EQ(row.window_line, c.window);
        EXPECT_EQ(variable_button_text(row), c.variable_button);
    }
}

// The element line's mark: a check when a locator found exactly the
// element, a warning with the reason when none did, nothing when none was
// looked for.
TEST_F(ActionListTest, LocatorMarks) {
    struct Case {
        std::vector<LocatorCandidate> locators;
        std::string note;
        LocatorMark mark;
        QString tooltip_end;
    };
    const std::vector<Case> cases = {
        {{{"type:Edit", 3}, {"type:Edit and index:2", 1}},
         "",
         LocatorMark::Unique,
         "Localizador verificado: type:Edit and index:2"},
        {{{"type:Edit", 3}},
         "",
         LocatorMark::Unverified,
         "Nenhum localizador verificado: nenhum encontra só este elemento"},
        {{{"type:Edit", std::nullopt}},
         "o tempo acabou",
         LocatorMark::Unverified,
         "Nenhum localizador verificado: o tempo acabou"},
        {{}, "", LocatorMark::None, "Cadastro"},
    };
    for (const Case& c : cases) {
        auto action = make_action(ActionType::CLICK, {}, "Cadastro");
        auto el = std::make_shared<ElementInfo>();
        el->control_type = "EditControl";
        el->locators = c.locators;
        el->locators_note = c.note;
        action->set_element(el);
        Recording recording;
        recording.add_action(action);
        ActionListModel model;
        model.rebuild(&recording);
        EXPECT_EQ(model.row(0).locator_mark, c.mark);
        EXPECT_TRUE(model.data(model.index(0), Qt::ToolTipRole).toString().endsWith(c.tooltip_end))
            << model.data(model.index(0), Qt::ToolTipRole).toString().toStdString();
    }
    EXPECT_EQ(locator_mark_text(LocatorMark::Unique), QStringLiteral("\u2713"));
    EXPECT_EQ(locator_mark_text(LocatorMark::None), QString());
}

TEST_F(ActionListTest, ThumbnailsShowThePictureOrThePlaceholder) {
    write_png(dir / "red.png", 400, 280, 255, 0, 0);
    testing::write_png(dir / "gone.png", 40, 28, 0, 255, 0);
    write_file_atomically(dir / "damaged.png", "not a picture");

    Recording recording;
    const std::vector<std::string> paths = {(dir / "red.png").string(), (dir / "missing.png").string(),
                                            (dir / "damaged.png").string(), ""};
    for (const auto& path : paths) {
        auto action = make_action(ActionType::CLICK);
        action->screenshot_path = path;
        recording.add_action(action);
    }
    ActionListWidget list;
    list.set_actions(&recording);
    show(list);
    WAIT_UNTIL((thumbnail_colour(list, 0)) == (QColor(255, 0, 0)));
    list.thumbnails().wait_for_reads();
    QCoreApplication::sendPostedEvents();
    for (int row = 1; row < 4; ++row)
        EXPECT_EQ(list.thumbnails().lookup(list.model().row(row).screenshot_path).state, ThumbnailCache::State::None)
            << row;

    // A replaced file shows its new picture after the next rebuild; a
    // deleted one shows the placeholder.
    write_png(dir / "red.png", 300, 210, 0, 0, 255);
    list.set_actions(&recording);
    WAIT_UNTIL((thumbnail_colour(list, 0)) == (QColor(0, 0, 255)));
    std::filesystem::remove(dir / "red.png");
    list.set_actions(&recording);
    EXPECT_EQ(list.thumbnails().lookup(list.model().row(0).screenshot_path).state, ThumbnailCache::State::None);
    EXPECT_NE(thumbnail_colour(list, 0), QColor(0, 0, 255));
}

TEST_F(ActionListTest, DeleteGoesToTheOwnerOrRemovesTheActionItself) {
    Recording recording;
    for (const char* text : {"a", "b", "c"}) recording.add_action(make_action(ActionType::TYPE_TEXT, text));

    std::vector<int> asked;
    ActionListWidget owned([&](int index) { asked.push_back(index); });
    owned.set_actions(&recording);
    show(owned);
    click(owned, 1, false);
    EXPECT_EQ(asked, std::vector<int>{1});
    EXPECT_EQ(recording.action_count(), 3u);
    owned.request_delete(3);
    owned.request_delete(-1);
    EXPECT_EQ(asked, std::vector<int>{1});
    owned.hide();

    ActionListWidget alone;
    alone.set_actions(&recording);
    show(alone);
    click(alone, 1, false);
    ASSERT_EQ(recording.action_count(), 2u);
    EXPECT_EQ(recording.action_at(1)->text, "c");
    EXPECT_EQ(alone.count_text(), QStringLiteral("Acoes Gravadas (2)"));
}

// A screen reader hears each row by its description and finds the row's
// buttons as named actions with their keys; doing one is pressing the
// button. A row says it has the focus only while the keyboard is in the
// list.
TEST_F(ActionListTest, ScreenReadersGetTheRowsActions) {
    write_png(dir / "shot.png", 40, 30, 0, 0, 255);
    Recording recording;
    recording.add_action(make_action(ActionType::CLICK));
    recording.add_action(make_action(ActionType::TYPE_TEXT, "ana"));
    auto pictured = make_action(ActionType::CLICK);
    pictured->screenshot_path = (dir / "shot.png").string();
    recording.add_action(pictured);
    std::vector<int> deleted, toggled;
    ActionListWidget list([&](int index) { deleted.push_back(index); });
    list.set_screenshot_callbacks([&](int index) { toggled.push_back(index); }, [](int) {});
    list.set_actions(&recording);
    auto* outside = new QLineEdit(&list);  // somewhere else for the keyboard
    show(list);

    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(list.view());
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->role(), QAccessible::List);
    ASSERT_EQ(rows->childCount(), 3);
    const auto actions = [&](int row) { return rows->child(row)->actionInterface()->actionNames(); };
    const QString focus = QAccessibleActionInterface::setFocusAction();
    EXPECT_EQ(actions(0), (QStringList{"Excluir", focus}));
    EXPECT_TRUE(actions(1).contains("Variável")) << actions(1).join(", ").toStdString();
    EXPECT_EQ(actions(2), (QStringList{"Excluir", "Enviar captura", "Ver captura", focus}));
    QAccessibleInterface* third = rows->child(2);
    EXPECT_EQ(third->role(), QAccessible::ListItem);
    EXPECT_EQ(third->text(QAccessible::Name), list.model().row(2).description);
    EXPECT_EQ(rows->indexOfChild(third), 2);
    EXPECT_EQ(third->actionInterface()->keyBindingsForAction("Enviar captura"), QStringList{"C"});
    EXPECT_TRUE(third->rect().intersects(
        list.view()->viewport()->rect().translated(list.view()->viewport()->mapToGlobal(QPoint(0, 0)))));

    third->actionInterface()->doAction("Enviar captura");
    third->actionInterface()->doAction("Variável");  // not offered by this row: nothing
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toggled.empty(); }, 2000));
    EXPECT_EQ(toggled, std::vector<int>{2});
    EXPECT_EQ(list.view()->currentIndex().row(), 2);

    list.view()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.view()->hasFocus(); }, 2000));
    EXPECT_TRUE(rows->child(2)->state().focused);
    EXPECT_FALSE(rows->child(0)->state().focused);
    outside->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return outside->hasFocus(); }, 2000));
    EXPECT_FALSE(rows->child(2)->state().focused) << "the keyboard is no longer in the list";

    // Rows change: the row interfaces are made again for the new rows.
    rows->child(0)->actionInterface()->doAction("Excluir");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !deleted.empty(); }, 2000));
    EXPECT_EQ(deleted, std::vector<int>{0});
    recording.remove_action(0);
    list.set_actions(&recording);
    ASSERT_EQ(rows->childCount(), 2);
    EXPECT_EQ(rows->child(0)->text(QAccessible::Name), list.model().row(0).description);
}

TEST_F(ActionListTest, NamingAVariable) {
    Recording recording;
    recording.add_action(make_action(ActionType::CLICK));
    recording.add_action(make_action(ActionType::TYPE_TEXT, "ana"));
    std::vector<std::pair<int, std::string>> changes;
    // The owner marks the action, as the window does.
    ActionListWidget list({}, [&](int index, const std::string& name, bool) {
        changes.emplace_back(index, name);
        recording.action_at(static_cast<std::size_t>(index))->is_variable = true;
        recording.action_at(static_cast<std::size_t>(index))->variable_name = name;
    });
    list.set_actions(&recording);
    show(list);

    struct Step {
        QString typed;
        bool escape;
        std::string expected;  // the action's name afterwards
        std::size_t callbacks;
    };
    const std::vector<Step> steps = {
        {"  nome completo ", false, "NOME_COMPLETO", 1},
        {"   ", false, "NOME_COMPLETO", 1},
        {"outro", true, "NOME_COMPLETO", 1},
    };
    for (const Step& step : steps) {
        click(list, 1, true);
        VariableDialog* dialog = nullptr;
        WAIT_UNTIL((dialog = find_top_level<VariableDialog>()) != nullptr);
        auto* entry = dialog->findChild<QLineEdit*>("variableNameEdit");
        ASSERT_NE(entry, nullptr);
        // The dialog starts with the action's current name.
        EXPECT_EQ(entry->text().toStdString(), recording.action_at(1)->variable_name);
        entry->clear();
        QTest::keyClicks(entry, step.typed);
        QTest::keyClick(entry, step.escape ? Qt::Key_Escape : Qt::Key_Return);
        WAIT_UNTIL(find_top_level<VariableDialog>() == nullptr);
        EXPECT_EQ(recording.action_at(1)->variable_name, step.expected);
        EXPECT_EQ(changes.size(), step.callbacks);
    }
    EXPECT_TRUE(recording.action_at(1)->is_variable);
    EXPECT_EQ(changes.front(), (std::pair<int, std::string>{1, "NOME_COMPLETO"}));
    EXPECT_EQ(variable_button_text(list.model().row(1)), QStringLiteral("$  NOME_COMPLETO"));
    // The button elides a long name; the row's tooltip holds it whole.
    EXPECT_TRUE(list.model().data(list.model().index(1), Qt::ToolTipRole).toString().contains("$  NOME_COMPLETO"));
    // Clicking where a click row would have its variable button does nothing.
    click(list, 0, true);
    EXPECT_EQ(find_top_level<VariableDialog>(), nullptr);
}

TEST(VariableDialogTest, NamesAreTrimmedUpperCasedAndJoinedWithUnderscores) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"  email do usuario ", "EMAIL_DO_USUARIO"},
        {"nome", "NOME"},
        {"   ", ""},
        {"ação rápida", "AÇÃO_RÁPIDA"},
    };
    for (const auto& [typed, expected] : cases)
        EXPECT_EQ(VariableDialog::normalise(typed), expected) << typed.toStdString();
}

}  // namespace
}  // namespace ombrix::ui
