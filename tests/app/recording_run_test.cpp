// A recording's life without a window: begin, attach, actions in the journal
// as they come, the stop chord, the stop with its late elements, and the
// journal kept or removed after the save.

#include "app/recording_run.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "../lib/diagnostics_capture.h"
#include "../lib/planted_sessions.h"
#include "../lib/process_id.h"
#include "app/current_recording.h"
#include "app/recording_documents.h"
#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_input.h"
#include "utils/atomic_file.h"
#include "utils/private_files.h"
#include "utils/text.h"

namespace ombrix {
namespace {

namespace fs = std::filesystem;

class RecordingRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("ombrix_run_" + std::to_string(test_process_id()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        run.reset();
        fs::remove_all(dir);
    }
    void make_run() {
        run = std::make_unique<RecordingRun>(
            [this] {
                auto backend = make_fake_desktop(input);
                tree = static_cast<FakeAccessibility*>(backend->accessibility.get());
                return backend;
            },
            [this] {
                RecordingOptions options{dir / "shots", false, {}};
                options.clock = [] { return 1'700'000'100.0; };
                return options;
            },
            RecordingRun::Callbacks{[this](const ActionPtr& a) {
                                        std::lock_guard guard(lock);
                                        actions.push_back(a);
                                    },
                                    [this](const ActionPtr& a) {
                                        std::lock_guard guard(lock);
                                        updates.push_back(a);
                                    },
                                    [this] { ++chords; }});
    }
    Recording provisional() const {
        Recording r;
        r.name = "Cadastro";
        r.description = "cliente";
        r.started_at = 1'700'000'000.0;
        return r;
    }
    std::size_t delivered() {
        std::lock_guard guard(lock);
        return actions.size();
    }

    fs::path dir;
    std::unique_ptr<RecordingRun> run;
    FakeInputSource* input = nullptr;
    FakeAccessibility* tree = nullptr;
    std::mutex lock;
    std::vector<ActionPtr> actions, updates;
    std::atomic<int> chords{0};
};

TEST_F(RecordingRunTest, FromBeginToStopWithTheJournalAndTheStopChord) {
    make_run();
    EXPECT_FALSE(run->active());
    EXPECT_FALSE(run->stop());
    run->begin(provisional());
    EXPECT_TRUE(run->active());
    EXPECT_FALSE(run->capturing());
    EXPECT_FALSE(input->mouse_hooked());  // nothing before the attach
    run->attach({});
    EXPECT_TRUE(run->capturing());
    EXPECT_TRUE(input->mouse_hooked());

    input->click(400, 300);
    EXPECT_TRUE(run->insert_wait(2.0));
    input->type("Maria");
    // The stop chord is reported, not recorded.
    for (const bool pressed : {true, false})
        for (const auto key : {NamedKey::ctrl_l, NamedKey::shift_r, NamedKey::f10}) {
            KeyEvent event = named_key(key);
            event.pressed = pressed;
            input->key(event);
        }
    EXPECT_EQ(chords, 1);
    // The journal has every action before the stop.
    const auto unfinished = find_unfinished_recordings(dir / "shots");
    ASSERT_EQ(unfinished.size(), 1u);
    EXPECT_EQ(unfinished[0].recording.name, "Cadastro");

    const auto stopped = run->stop();
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(run->active());
    EXPECT_FALSE(input->keyboard_hooked());
    EXPECT_EQ(stopped->name, "Cadastro");
    EXPECT_EQ(stopped->description, "cliente");
    EXPECT_DOUBLE_EQ(stopped->duration(), 0.0);  // the run's own clock stands still
    ASSERT_EQ(stopped->action_count(), 3u);
    EXPECT_EQ(stopped->action_at(2)->text, "Maria");  // the text pending at the stop
    EXPECT_EQ(delivered(), 3u);
    EXPECT_FALSE(run->insert_wait(2.0));

    // Saved: the journal goes.
    const auto journal = run->end_journal(true);
    ASSERT_TRUE(journal);
    EXPECT_FALSE(fs::exists(*journal));
    EXPECT_FALSE(run->end_journal(true));
}

#ifndef _WIN32
// In a SCREENSHOT_DIR others can write (1777), folders planted for the
// coming seconds, each with a journal that is a link to one of the user's
// files or a hard link to the planter's, are never used: the run makes a
// folder of its own, writes nothing through theirs, says so, and the
// recording is whole; the planted journals are not offered back.
TEST_F(RecordingRunTest, PlantedSessionFoldersAreNeverUsed) {
    const fs::path shots = dir / "shots";
    fs::create_directories(shots);
    fs::permissions(shots, static_cast<fs::perms>(01777));
    const fs::path mine = dir / "mine.txt", theirs = dir / "theirs.jsonl";
    std::ofstream(mine) << "whole";
    std::ofstream{theirs};
    plant_session_folders(shots, 30, [&](const fs::path& planted, long long second) {
        if (second % 2)
            fs::create_symlink(mine, planted / "journal.jsonl");
        else
            fs::create_hard_link(theirs, planted / "journal.jsonl");
    });
    DiagnosticsCapture diagnostics;
    make_run();
    run->begin(provisional());
    run->attach({});
    input->click(400, 300);
    input->type("segredo");
    const auto stopped = run->stop();
    ASSERT_TRUE(stopped);
    ASSERT_EQ(stopped->action_count(), 2u);
    EXPECT_EQ(read_file(mine), "whole");
    EXPECT_EQ(fs::file_size(theirs), 0u);
    std::vector<fs::path> ours;
    for (const auto& entry : fs::directory_iterator(shots))
        if (is_own_private_directory(entry.path())) ours.push_back(entry.path());
    ASSERT_EQ(ours.size(), 1u);
    EXPECT_EQ(fs::path(stopped->action_at(0)->screenshot_path).parent_path(), ours[0]);
    const auto unfinished = find_unfinished_recordings(shots);
    ASSERT_EQ(unfinished.size(), 1u);
    EXPECT_EQ(unfinished[0].journal.parent_path(), ours[0]);
    EXPECT_NE(diagnostics.text().find("já existia e não foi usada"), std::string::npos) << diagnostics.text();
}
#endif

TEST_F(RecordingRunTest, AStopBeforeTheAttachGivesNothingAndAnUnsavedRunKeepsItsJournal) {
    make_run();
    run->begin(provisional());
    EXPECT_FALSE(run->stop());  // never captured
    run->attach({});            // too late: nothing starts
    EXPECT_FALSE(input->mouse_hooked());
    run->end_journal(true);

    run->begin(provisional());
    run->attach({});
    input->click(10, 10);
    ASSERT_TRUE(run->stop());
    const auto journal = run->end_journal(false);  // the document could not be written
    ASSERT_TRUE(journal);
    EXPECT_TRUE(fs::exists(*journal));
    EXPECT_EQ(find_unfinished_recordings(dir / "shots").size(), 1u);
}

// The element of a click made just before the stop arrives afterwards: it
// reaches the action and is reported, and the stopped run counts as
// inspecting until then.
TEST_F(RecordingRunTest, ElementsOfTheLastClicksArriveAfterTheStop) {
    make_run();
    run->begin(provisional());
    run->attach({});
    FakeAccessibility::Node button;
    button.hit = {0, 0, 1920, 1080};
    button.control_type = "ButtonControl";
    tree->add(button);
    tree->hold(true);
    input->click(400, 300);
    const auto stopped = run->stop();
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(run->still_inspecting());
    tree->hold(false);
    while (run->still_inspecting()) std::this_thread::yield();
    ASSERT_TRUE(stopped->action_at(0)->element());
    std::lock_guard guard(lock);
    EXPECT_NE(std::find(updates.begin(), updates.end(), stopped->action_at(0)), updates.end());
}

TEST(CurrentRecordingTest, SavesEditsAndRecovery) {
    const fs::path dir = fs::temp_directory_path() / ("ombrix_current_" + std::to_string(test_process_id()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path recordings = dir / "gravacoes";
    CurrentRecording current([&] { return recordings; });
    EXPECT_EQ(current.get(), nullptr);
    current.save();  // nothing to save: nothing happens

    Recording stopped;
    stopped.name = "Cadastro";
    stopped.started_at = 1'700'000'000.0;
    for (const char* text : {"um", "dois"}) {
        auto typed = std::make_shared<RecordedAction>(ActionType::TYPE_TEXT, 1'700'000'005.0);
        typed->text = text;
        stopped.add_action(typed);
    }
    current.set(stopped);
    current.save_as_new_document();
    const fs::path first = current.document();
    EXPECT_EQ(first.parent_path(), recordings);
    current.save_as_new_document();  // never over another recording
    EXPECT_NE(current.document(), first);
    EXPECT_TRUE(current.holds(stopped.action_at(0)));
    EXPECT_FALSE(current.holds(std::make_shared<RecordedAction>(ActionType::WAIT)));

    EXPECT_FALSE(current.delete_action(5));
    EXPECT_TRUE(current.mark_variable(1, "CAMPO"));
    EXPECT_TRUE(current.delete_action(0));
    current.save();
    const Recording back = open_recording_document(current.document());
    ASSERT_EQ(back.action_count(), 1u);
    EXPECT_EQ(back.action_at(0)->variable_name, "CAMPO");

    // A folder that cannot be made: the error reaches the caller and the
    // document stays where it was.
    std::ofstream(dir / "arquivo") << "x";
    recordings = dir / "arquivo";
    const fs::path before = current.document();
    EXPECT_ANY_THROW(current.save_as_new_document());
    EXPECT_EQ(current.document(), before);

    // A journal left behind becomes the current recording and its own
    // document; the journal goes. When it cannot be saved, it stays.
    fs::create_directories(dir / "shots" / "session_1");
    Recording interrupted;
    interrupted.name = "Interrompida";
    interrupted.started_at = 1'700'000'000.0;
    {
        RecordingJournal journal(dir / "shots" / "session_1", interrupted);
        journal.append(stopped.action_at(1));
    }
    auto found = find_unfinished_recordings(dir / "shots");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].earlier_failure.empty());
    EXPECT_ANY_THROW(current.recover(found[0]));
    EXPECT_EQ(current.get()->name, "Interrompida");
    EXPECT_TRUE(fs::exists(found[0].journal));
    // Offered again with the reason of that failure...
    found = find_unfinished_recordings(dir / "shots");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].earlier_failure, "");
    recordings = dir / "gravacoes";
    current.recover(found[0]);
    EXPECT_DOUBLE_EQ(current.get()->stopped_at, 1'700'000'005.0);  // its last action's time
    EXPECT_FALSE(fs::exists(found[0].journal));
    EXPECT_FALSE(fs::exists(found[0].journal.parent_path() / RECOVERY_FAILURE_FILE_NAME));
    EXPECT_EQ(open_recording_document(current.document()).name, "Interrompida");

    // ...and after a second failure kept aside, never offered again.
    fs::create_directories(dir / "shots" / "session_2");
    {
        RecordingJournal journal(dir / "shots" / "session_2", interrupted);
        journal.append(stopped.action_at(1));
    }
    recordings = dir / "arquivo";
    found = find_unfinished_recordings(dir / "shots");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_ANY_THROW(current.recover(found[0]));
    found = find_unfinished_recordings(dir / "shots");
    ASSERT_EQ(found.size(), 1u);
    try {
        current.recover(found[0]);
        ADD_FAILURE() << "saved into a file";
    } catch (const FileWriteError& e) {
        EXPECT_NE(std::string(e.what()).find(KEPT_ASIDE_JOURNAL_NAME), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::exists(dir / "shots" / "session_2" / KEPT_ASIDE_JOURNAL_NAME));
    EXPECT_TRUE(find_unfinished_recordings(dir / "shots").empty());
    fs::remove_all(dir);
}

// "Maria da Silva" typed with Shift for the capitals is four actions; the
// run of typing in one window becomes one typed text, as an edit.
TEST(CurrentRecordingTest, ARunOfTypingIsJoinedIntoOneText) {
    CurrentRecording current([] { return std::filesystem::temp_directory_path(); });
    Recording r;
    const auto add = [&](ActionType type, std::string text, std::vector<std::string> keys, std::string window) {
        auto a = std::make_shared<RecordedAction>(type, static_cast<double>(r.action_count() + 1));
        a->text = std::move(text);
        a->keys = std::move(keys);
        a->window_title = std::move(window);
        r.add_action(a);
        return a;
    };
    add(ActionType::CLICK, "", {}, "Cadastro");
    add(ActionType::PRESS_KEYS, "", {"shift", "m"}, "Cadastro");  // the key, as X11 names it
    add(ActionType::TYPE_TEXT, "aria da ", {}, "Cadastro");
    add(ActionType::PRESS_KEYS, "", {"shift", "S"}, "Cadastro");
    add(ActionType::TYPE_TEXT, "ilva", {}, "Cadastro");
    add(ActionType::PRESS_KEYS, "", {"shift", "tab"}, "Cadastro");  // no character: ends the run
    add(ActionType::TYPE_TEXT, "w", {}, "Cadastro");
    add(ActionType::PRESS_KEYS, "", {"shift", "1"}, "Cadastro");  // "!" or another sign: not known
    add(ActionType::TYPE_TEXT, "x", {}, "Cadastro");
    add(ActionType::TYPE_TEXT, "y", {}, "Outra");  // another window
    add(ActionType::TYPE_TEXT, "z", {}, "Outra")->is_secret = true;
    current.set(r);
    const auto summary = [&] {
        std::string out;
        for (const auto& a : current.get()->actions()) {
            out += a->action_type == ActionType::TYPE_TEXT    ? "[" + a->text + "]"
                   : a->action_type == ActionType::PRESS_KEYS ? "<" + a->keys.back() + ">"
                                                              : "*";
        }
        return out;
    };
    EXPECT_FALSE(current.join_text(0));  // a click
    EXPECT_FALSE(current.join_text(6));  // alone: the next one is Shift with a digit
    EXPECT_FALSE(current.join_text(8));  // alone: the next one is in another window
    EXPECT_FALSE(current.join_text(9));  // alone: the next one is a secret
    const auto joined = current.join_text(3);
    ASSERT_TRUE(joined);
    EXPECT_EQ(*joined, "Maria da Silva");
    EXPECT_EQ(summary(), "*[Maria da Silva]<tab>[w]<1>[x][y][z]");
    EXPECT_EQ(current.get()->action_at(1)->timestamp, 2.0);  // the run's first
    EXPECT_EQ(*current.undo(), "junção das ações 2 a 5");
    EXPECT_EQ(summary(), "*<m>[aria da ]<S>[ilva]<tab>[w]<1>[x][y][z]");
    EXPECT_EQ(*current.redo(), "junção das ações 2 a 5");
    EXPECT_EQ(summary(), "*[Maria da Silva]<tab>[w]<1>[x][y][z]");

    // Naming a piece's joined text as a variable is one edit: one undo
    // gives back the pieces and no variable.
    current.undo();
    EXPECT_FALSE(current.mark_joined_variable(6, "X"));  // no run
    EXPECT_EQ(current.mark_joined_variable(2, "NOME"), 1u);
    EXPECT_EQ(summary(), "*[Maria da Silva]<tab>[w]<1>[x][y][z]");
    EXPECT_EQ(current.get()->action_at(1)->variable_name, "NOME");
    ASSERT_EQ(current.get()->variables.size(), 1u);
    EXPECT_EQ(*current.undo(), "variável da ação 2 (texto juntado)");
    EXPECT_EQ(summary(), "*<m>[aria da ]<S>[ilva]<tab>[w]<1>[x][y][z]");
    EXPECT_TRUE(current.get()->variables.empty());
    EXPECT_FALSE(current.get()->action_at(2)->is_variable);
    EXPECT_FALSE(current.undo());  // the join was undone before: nothing else
    EXPECT_EQ(*current.redo(), "variável da ação 2 (texto juntado)");
    EXPECT_EQ(current.get()->action_at(1)->variable_name, "NOME");
    EXPECT_EQ(current.get()->action_at(1)->text, "Maria da Silva");
    EXPECT_FALSE(current.can_redo());
}

// The edit history: undo and redo walk it both ways, a new edit drops what
// was undone, it holds the last MAX_UNDO edits and starts again with
// another recording.
TEST(CurrentRecordingTest, EditsCanBeUndoneAndRedone) {
    CurrentRecording current([] { return fs::temp_directory_path(); });
    Recording r;
    for (const char* text : {"a", "b", "c"}) {
        auto typed = std::make_shared<RecordedAction>(ActionType::TYPE_TEXT, 1.0);
        typed->text = text;
        r.add_action(typed);
    }
    current.set(r);
    const auto texts = [&] {
        std::string out;
        for (const auto& a : current.get()->actions()) out += a->is_variable ? "$" + a->variable_name : a->text;
        return out;
    };
    EXPECT_FALSE(current.undo());

    ASSERT_TRUE(current.delete_action(1));
    ASSERT_TRUE(current.mark_variable(1, "NOME"));
    ASSERT_TRUE(current.mark_variable(1, "OUTRO"));  // renamed
    EXPECT_EQ(texts(), "a$OUTRO");
    ASSERT_EQ(current.get()->variables.size(), 2u);

    struct Step {
        bool back;
        const char* said;
        const char* texts;
        std::size_t bindings;
    };
    const Step steps[] = {
        {true, "variável da ação 2", "a$NOME", 1},  {true, "variável da ação 2", "ac", 0},
        {true, "remoção da ação 2", "abc", 0},      {false, "remoção da ação 2", "ac", 0},
        {false, "variável da ação 2", "a$NOME", 1},
    };
    for (const auto& step : steps) {
        const auto said = step.back ? current.undo() : current.redo();
        ASSERT_TRUE(said);
        EXPECT_EQ(*said, step.said);
        EXPECT_EQ(texts(), step.texts);
        EXPECT_EQ(current.get()->variables.size(), step.bindings);
    }
    // A new edit: what was undone is gone for good.
    ASSERT_TRUE(current.delete_action(0));
    EXPECT_FALSE(current.can_redo());
    EXPECT_EQ(*current.undo(), "remoção da ação 1");
    EXPECT_EQ(texts(), "a$NOME");

    // Bounded, and cleared for another recording.
    for (std::size_t i = 0; i < CurrentRecording::MAX_UNDO + 5; ++i) ASSERT_TRUE(current.mark_variable(1, "V"));
    std::size_t undone = 0;
    while (current.undo()) ++undone;
    EXPECT_EQ(undone, CurrentRecording::MAX_UNDO);
    current.set(r);
    EXPECT_FALSE(current.can_undo());
    EXPECT_FALSE(current.can_redo());
}

}  // namespace
}  // namespace ombrix
