#include "recorder/session.h"

#include <gmock/gmock.h>

#include "capture_fixture.h"

namespace ombrix {
namespace {

using ::testing::ElementsAre;

class SessionTest : public CaptureFixture {
protected:
    std::unique_ptr<RecordingSession> make_session() {
        return std::make_unique<RecordingSession>(backend, recording_options(), [this](const ActionPtr& a) {
            // The recording already holds every action it is told about.
            EXPECT_TRUE(session_holds(a));
            collect(a);
        });
    }
    bool session_holds(const ActionPtr& a) {
        for (const auto& held : session->recording().actions())
            if (held == a) return true;
        return false;
    }
    std::unique_ptr<RecordingSession> session;
};

TEST_F(SessionTest, DirectoryExistsFromConstruction) {
    const auto before =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    session = make_session();
    const auto session_dir = session->session_dir();
    EXPECT_TRUE(std::filesystem::is_directory(session_dir));
    EXPECT_EQ(session_dir.parent_path(), dir);
    const std::string name = session_dir.filename().string();
    ASSERT_EQ(name.rfind("session_", 0), 0u);
    EXPECT_GE(std::stoll(name.substr(8)), before);
    EXPECT_FALSE(input().mouse_hooked());  // no hook before start
}

TEST_F(SessionTest, RecordsNamedRunWithTextFlushedByStop) {
    session = make_session();
    session->start("Cadastro de clientes", "Cadastra um cliente novo");
    EXPECT_TRUE(input().keyboard_hooked());
    input().click(400, 300);
    input().type("Maria");
    session->stop();
    const Recording& recording = session->recording();
    EXPECT_EQ(recording.name, "Cadastro de clientes");
    EXPECT_EQ(recording.description, "Cadastra um cliente novo");
    ASSERT_EQ(recording.action_count(), 2u);
    EXPECT_EQ(recording.action_at(1)->text, "Maria");
    EXPECT_GE(recording.stopped_at, recording.action_at(1)->timestamp);
    EXPECT_GE(recording.started_at, 1.0);
    EXPECT_EQ(delivered().size(), 2u);

    // The document names the run; with screenshot paths it reads back whole.
    const std::string text = recording.to_json(true);
    const Recording back = recording_from_json(text);
    EXPECT_EQ(back.name, "Cadastro de clientes");
    ASSERT_EQ(back.action_count(), 2u);
    EXPECT_EQ(back.action_at(0)->screenshot_path, recording.action_at(0)->screenshot_path);
    EXPECT_TRUE(std::filesystem::exists(back.action_at(1)->screenshot_path));
    EXPECT_EQ(recording.to_json().find("screenshot_path"), std::string::npos);
}

TEST_F(SessionTest, DefaultNameWaitsWhilePausedAndExclusions) {
    session = make_session();
    session->start();
    EXPECT_EQ(session->recording().name, "Nova Automação");
    input().click(10, 10);
    session->set_excluded_hwnds({NOTEPAD});  // honoured from the next event on
    input().click(10, 10);
    session->pause();
    session->add_wait();
    session->resume();
    session->add_wait(0.5);
    session->set_excluded_hwnds({});
    input().wheel(5, 5, 0, -1);
    session->stop();
    EXPECT_THAT(summary(), ElementsAre("click", "wait", "wait", "scroll:down"));
    EXPECT_EQ(delivered()[1]->wait_seconds, 2.0);
    EXPECT_EQ(delivered()[2]->wait_seconds, 0.5);
    EXPECT_EQ(session->recording().action_count(), 4u);
}

// A wait asked for right after typing comes after the text, whatever the
// flush timer has done by then.
TEST_F(SessionTest, AWaitComesAfterTheTextTypedBeforeIt) {
    session = make_session();
    session->start();
    input().type("ana");
    session->add_wait();
    EXPECT_THAT(summary(), ElementsAre("type_text:ana", "wait"));
    session->stop();
    EXPECT_THAT(summary(), ElementsAre("type_text:ana", "wait"));
}

}  // namespace
}  // namespace ombrix
