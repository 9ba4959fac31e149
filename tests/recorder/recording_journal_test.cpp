#include "recorder/recording_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../lib/process_id.h"
#ifndef _WIN32
#include "../lib/scoped_umask.h"
#endif
#include "app/recording_documents.h"
#include "utils/text.h"
#include "utils/utf8.h"

namespace ombrix {
namespace {

namespace fs = std::filesystem;

class JournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("ombrix-journal-" + std::to_string(test_process_id()));
        fs::remove_all(dir);
        fs::create_directories(dir / "session_100");
    }
    void TearDown() override { fs::remove_all(dir); }
    Recording run() {
        Recording r;
        r.name = "Cadastro";
        r.description = "cria cliente";
        r.started_at = 1700000000.5;
        return r;
    }
    fs::path dir;
};

TEST_F(JournalTest, ActionsComeBackFromTheJournalWithLateElementsATornLineLeftOut) {
    {
        RecordingJournal journal(dir / "session_100", run());
        auto click = std::make_shared<RecordedAction>(ActionType::CLICK, 1700000001.0);
        click->x = 10;
        click->screenshot_path = "/tmp/s/action_0001.jpg";
        auto typed = std::make_shared<RecordedAction>(ActionType::TYPE_TEXT, 1700000002.0);
        typed->text = "Maria \"Zé\"\nSilva";
        auto password = std::make_shared<RecordedAction>(ActionType::TYPE_TEXT, 1700000003.0);
        password->is_variable = password->is_secret = true;
        password->variable_name = "SENHA";
        journal.append(click);
        journal.append(typed);
        // The click's element arrives after the next action.
        ElementInfo element;
        element.name = "Salvar";
        element.control_type = "ButtonControl";
        click->set_element(std::make_shared<const ElementInfo>(element));
        journal.append_update(click);
        journal.append(password);
        click->set_window_locator("name:Cadastro");
        journal.append_update(click);
        journal.append_update(std::make_shared<RecordedAction>(ActionType::WAIT, 1.0));  // never appended
        journal.append(nullptr);
    }  // closed, not finished: the file stays
    const fs::path file = dir / "session_100" / RecordingJournal::FILE_NAME;
    ASSERT_TRUE(fs::exists(file));
    // Update lines that name no action line are left out.
    std::ofstream(file, std::ios::app) << R"({"type": "wait", "timestamp": 1.0, "update": 7})"
                                          "\n"
                                       << R"({"type": "wait", "timestamp": 1.0, "update": -1})"
                                          "\n"
                                       << R"({"type": "click", "update": 0, "timest)";  // killed mid-line

    const auto found = find_unfinished_recordings(dir);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].journal, file);
    const Recording& back = found[0].recording;
    EXPECT_EQ(back.name, "Cadastro");
    EXPECT_EQ(back.description, "cria cliente");
    EXPECT_DOUBLE_EQ(back.started_at, 1700000000.5);
    ASSERT_EQ(back.action_count(), 3u);
    EXPECT_EQ(back.action_at(0)->x, 10);
    EXPECT_EQ(back.action_at(0)->screenshot_path, "/tmp/s/action_0001.jpg");
    ASSERT_TRUE(back.action_at(0)->element());
    EXPECT_EQ(back.action_at(0)->element()->name, "Salvar");
    EXPECT_EQ(back.action_at(0)->window_locator(), "name:Cadastro");
    EXPECT_EQ(back.action_at(1)->text, "Maria \"Zé\"\nSilva");
    EXPECT_FALSE(back.action_at(1)->is_secret);
    // A variable in a journal was typed into a password field.
    EXPECT_TRUE(back.action_at(2)->is_secret);
    EXPECT_EQ(back.action_at(2)->variable_name, "SENHA");
}

TEST_F(JournalTest, FinishedJournalsAndOtherFoldersAreNotOffered) {
    {
        RecordingJournal journal(dir / "session_100", run());
        journal.append(std::make_shared<RecordedAction>(ActionType::WAIT, 1.0));
        journal.finish();
        EXPECT_FALSE(fs::exists(journal.path()));
    }
    fs::create_directories(dir / "other");
    std::ofstream(dir / "other" / RecordingJournal::FILE_NAME) << R"({"journal": 1, "name": "x"})"
                                                               << "\n";
    fs::create_directories(dir / "session_200");
    std::ofstream(dir / "session_200" / RecordingJournal::FILE_NAME) << "not a journal\n";
    EXPECT_TRUE(find_unfinished_recordings(dir).empty());
    EXPECT_TRUE(find_unfinished_recordings(dir / "missing").empty());
}

// Permission bits are POSIX; on Windows the folders' own access rights apply.
#ifndef _WIN32
TEST_F(JournalTest, JournalAndDocumentAreTheUsersAlone) {
    ScopedUmask umask(0);
    RecordingJournal journal(dir / "session_100", run());
    EXPECT_EQ(mode_of(journal.path()), 0600u);
    const fs::path document = new_recording_document_path(dir, run());
    save_recording_document(document, run());
    EXPECT_EQ(mode_of(document), 0600u);
}
#endif

TEST_F(JournalTest, DocumentNamesNeverOverwriteAnotherRecording) {
    Recording r = run();
    r.name = "Pedido: 12/3 <novo>";
    const fs::path first = new_recording_document_path(dir, r);
    EXPECT_EQ(first.parent_path(), dir);
    const std::string name = first.filename().string();
    EXPECT_EQ(name.rfind("Pedido_ 12_3 _novo__", 0), 0u) << name;
    EXPECT_EQ(first.extension(), ".json");
    save_recording_document(first, r);
    const fs::path second = new_recording_document_path(dir, r);  // same name, same second
    EXPECT_NE(second, first);
    EXPECT_EQ(second.stem().string(), first.stem().string() + "_2");
    r.name = "   ";
    EXPECT_EQ(new_recording_document_path(dir, r).filename().string().rfind("gravacao_", 0), 0u);
}

TEST_F(JournalTest, LongNamesAreCutByBytesBetweenCharactersAndStillSave) {
    const std::string cjk = "\u8BB0\u5F55";                  // 3 bytes each
    const std::string emoji = "\U0001F468\u200D\U0001F4BB";  // one character of 11 bytes
    const std::string accented = "e\u0301";                  // e + combining acute, 3 bytes
    struct Case {
        std::string name;
        std::string expected_start;  // the name part of the file name
    };
    const std::vector<Case> cases = {
        // 100 CJK characters (300 bytes): 50 fit in 150 bytes.
        {[&] {
             std::string s;
             for (int i = 0; i < 50; ++i) s += cjk;
             return s;
         }(),
         [&] {
             std::string s;
             for (int i = 0; i < 25; ++i) s += cjk;
             return s;
         }()},
        // 147 ASCII bytes, then an 11-byte character that would pass the budget.
        {std::string(147, 'a') + emoji + "b", std::string(147, 'a')},
        // 148 bytes and an accented letter: not cut between the letter and its accent.
        {std::string(148, 'a') + accented + "z", std::string(148, 'a')},
        // Exactly at the budget: kept whole.
        {std::string(147, 'a') + accented, std::string(147, 'a') + accented},
    };
    for (const auto& c : cases) {
        Recording r = run();
        r.name = c.name;
        const fs::path path = new_recording_document_path(dir, r);
        const std::string file = path_utf8(path.filename());
        EXPECT_EQ(file.substr(0, c.expected_start.size() + 1), c.expected_start + "_") << file;
        EXPECT_LE(file.size(), DOCUMENT_NAME_BYTES + std::string("_20260101-000000_99.json").size());
        EXPECT_NO_THROW(save_recording_document(path, r)) << file;
        EXPECT_NO_THROW(save_recording_document(path, r)) << "written again over itself: " << file;
    }
}

}  // namespace
}  // namespace ombrix
