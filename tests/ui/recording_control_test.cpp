// Recording from the main window on a fake desktop: the start, the attach
// 300 ms later, actions reaching the overlay, pause, waits, the stop by
// button and by the stop chord, and the stop message.

#include <gtest/gtest.h>
#include <atomic>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "../lib/planted_sessions.h"
#include "app/config.h"
#include "app/recording_documents.h"
#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_desktop.h"
#include "platform/memory_credential_store.h"
#include "platform/no_accessibility.h"
#include "recorder/recording_journal.h"
#include "scripted_modal.h"
#include "services/oauth_client.h"
#include "services/platform_client.h"
#include "ui/action_list_model.h"
#include "ui/action_list_widget.h"
#include "ui/recorder_app.h"
#include "ui/recording_overlay.h"
#include "ui/theme.h"
#include "ui_fixtures.h"

namespace ombrix::ui {
namespace {

namespace fs = std::filesystem;

class RecordingControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("ombrix_rec_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        config.load(ConfigSources{dir, dir, &store});
        window = std::make_unique<RecorderApp>(services());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    AppServices services() {
        return AppServices{config,
                           platform,
                           oauth,
                           [] { return GeneratorOptions{}; },
                           [this] {
                               auto backend = make_fake_desktop(input);
                               tree = static_cast<FakeAccessibility*>(backend->accessibility.get());
                               if (without_accessibility) {
                                   backend->accessibility = std::make_unique<NoAccessibility>("sem AT-SPI");
                                   tree = nullptr;
                               }
                               return backend;
                           },
                           [this] {
                               RecordingOptions options{dir / "shots", false, {}};
                               options.clock = [this] { return clock_seconds.load(); };
                               return options;
                           },
                           stop_grace};
    }
    void TearDown() override {
        window.reset();
        fs::remove_all(dir);
    }

    QLabel* status() { return window->findChild<QLabel*>("statusLine"); }
    QPushButton* record() { return window->findChild<QPushButton*>("recordButton"); }
    // A stop, and the end of its wait for the last clicks' elements.
    void stop() {
        window->_stop_recording();
        WAIT_UNTIL(!window->is_finishing());
    }
    void start_and_attach() {
        window->_start_recording();
        WAIT_UNTIL(input && input->keyboard_hooked());
    }
    void chord(std::initializer_list<KeyEvent> keys) {
        for (const auto& k : keys) input->key(k);
        for (auto k : keys) {
            k.pressed = false;
            input->key(k);
        }
    }

    fs::path dir;
    MemoryCredentialStore store;
    Config config;
    PlatformClient platform;
    OAuthClient oauth;
    testing::ScriptedModal modal;
    FakeInputSource* input = nullptr;
    FakeAccessibility* tree = nullptr;
    std::chrono::milliseconds stop_grace{10'000};  // the tests end every wait themselves
    // The recording's clock: still, unless a test moves it.
    std::atomic<double> clock_seconds{1'700'000'000.0};
    std::unique_ptr<RecorderApp> window;
    bool without_accessibility = false;  // the backend has no accessibility service
};

TEST_F(RecordingControlTest, ARecordingFromStartToStop) {
    window->findChild<QLineEdit*>("nameEdit")->setText("   ");
    window->findChild<QLineEdit*>("descriptionEdit")->setText(" cadastro ");
    window->_start_recording();
    EXPECT_TRUE(window->is_recording());
    EXPECT_FALSE(record()->isEnabled());
    EXPECT_EQ(record()->text(), QStringLiteral("Gravando..."));
    EXPECT_EQ(look_of(record()), QStringLiteral("danger"));
    EXPECT_EQ(status()->text(), QStringLiteral("Gravação em andamento..."));
    EXPECT_EQ(text_color(status()), QColor("#e94560"));
    EXPECT_TRUE(window->windowState() & Qt::WindowMinimized);
    ASSERT_NE(window->overlay(), nullptr);
    // Nothing is captured before the attach.
    EXPECT_FALSE(input && input->mouse_hooked());
    WAIT_UNTIL(input && input->keyboard_hooked());

    // Fields edited during the recording do not change it; the blank name
    // stays blank in its field.
    window->findChild<QLineEdit*>("nameEdit")->setText("outro");
    input->click(400, 300);
    input->type("Maria");
    window->_insert_wait();
    WAIT_UNTIL(window->overlay()->entry_texts().size() >= 2u);  // the click and the wait

    stop();
    EXPECT_FALSE(window->is_recording());
    EXPECT_EQ(window->overlay(), nullptr);
    EXPECT_FALSE(window->windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(record()->isEnabled());
    EXPECT_EQ(record()->text(), QStringLiteral("Gravar"));
    const Recording* recording = window->recording();
    ASSERT_NE(recording, nullptr);
    EXPECT_EQ(recording->name, "Nova Automação");
    EXPECT_EQ(recording->description, "cadastro");
    ASSERT_EQ(recording->action_count(), 3u);
    // Text still pending when "Esperar" is pressed comes before the wait.
    EXPECT_EQ(recording->action_at(1)->text, "Maria");
    EXPECT_EQ(recording->action_at(2)->action_type, ActionType::WAIT);
    EXPECT_EQ(window->action_list()->count_text(), QStringLiteral("Acoes Gravadas (3)"));
    EXPECT_EQ(status()->text(), QStringLiteral("3 ações gravadas em 00:00"));
    EXPECT_EQ(text_color(status()), QColor("#58d68d"));
    EXPECT_TRUE(window->findChild<QPushButton*>("generateButton")->isEnabled());
    EXPECT_FALSE(input->keyboard_hooked());

    // A second stop changes nothing.
    window->_set_status("depois");
    window->_stop_recording();
    EXPECT_EQ(status()->text(), QStringLiteral("depois"));
}

TEST_F(RecordingControlTest, AStopBeforeTheAttachRecordsNothing) {
    window->findChild<QLineEdit*>("nameEdit")->setText("Rápida");
    window->_start_recording();
    window->_stop_recording();
    EXPECT_EQ(status()->text(), QStringLiteral("Nenhuma ação gravada"));
    EXPECT_EQ(text_color(status()), QColor("#555566"));
    EXPECT_TRUE(window->action_list()->showing_empty_text());
    EXPECT_EQ(window->recording()->name, "Rápida");
    EXPECT_FALSE(window->findChild<QPushButton*>("generateButton")->isEnabled());
    // The attach that was due finds no session and captures nothing.
    window->_attach_session();
    EXPECT_FALSE(input->keyboard_hooked());
}

TEST_F(RecordingControlTest, TheStopChordStopsAPausedRecording) {
    start_and_attach();
    input->click(10, 10);
    window->overlay()->findChild<QPushButton*>("pauseButton")->click();
    EXPECT_TRUE(window->overlay()->is_paused());
    window->_insert_wait();  // waits go in while paused
    chord({named_key(NamedKey::ctrl_r), named_key(NamedKey::shift_l), named_key(NamedKey::f10)});
    WAIT_UNTIL(!window->is_recording() && !window->is_finishing());
    EXPECT_EQ(window->overlay(), nullptr);
    ASSERT_EQ(window->recording()->action_count(), 2u);
    EXPECT_EQ(window->recording()->action_at(1)->action_type, ActionType::WAIT);
    // A chord whose task comes after the stop changes nothing.
    window->_on_stop_chord();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(status()->text(), QStringLiteral("2 ações gravadas em 00:00"));
}

TEST_F(RecordingControlTest, StoppedRecordingsAreSavedAndEditsRewriteTheirDocument) {
    config.RECORDINGS_DIR.set((dir / "gravacoes").string());
    window->findChild<QLineEdit*>("nameEdit")->setText("Cadastro");
    start_and_attach();
    input->click(400, 300);
    input->click(500, 300);
    window->_insert_wait();
    WAIT_UNTIL(window->overlay()->entry_texts().size() == 3u);
    stop();

    const fs::path saved = window->document_path();
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved.parent_path(), dir / "gravacoes");
    EXPECT_EQ(saved.filename().string().rfind("Cadastro_", 0), 0u);
    EXPECT_EQ(window->findChild<QLabel*>("documentLine")->toolTip(), QString::fromStdString(saved.string()));
    EXPECT_EQ(open_recording_document(saved).action_count(), 3u);
    // The journal went with the stop.
    EXPECT_TRUE(find_unfinished_recordings(dir / "shots").empty());

    window->_handle_delete_action(0);
    window->_handle_variable_change(0, "CAMPO");
    const Recording rewritten = open_recording_document(saved);
    EXPECT_EQ(rewritten.action_count(), 2u);
    ASSERT_EQ(rewritten.variables.size(), 1u);
    EXPECT_EQ(rewritten.variables[0].name, "CAMPO");
    EXPECT_TRUE(modal.messages.empty());
}

// The stop waits for the elements of the last clicks, within its grace
// time and without holding the window; one that comes later is saved too.
TEST_F(RecordingControlTest, TheLastClicksKeepTheirElements) {
    config.RECORDINGS_DIR.set((dir / "gravacoes").string());
    start_and_attach();
    FakeAccessibility::Node button;
    button.hit = {0, 0, 1920, 1080};
    button.control_type = "ButtonControl";
    button.properties[Property::Name] = std::string("Salvar");
    tree->add(button);
    tree->hold(true);
    input->click(400, 300);
    WAIT_UNTIL(window->overlay()->entry_texts().size() == 1u);
    window->_stop_recording();
    EXPECT_TRUE(window->is_finishing());
    EXPECT_EQ(window->overlay(), nullptr);
    EXPECT_FALSE(record()->isEnabled());
    EXPECT_EQ(record()->text(), QStringLiteral("Finalizando..."));
    EXPECT_EQ(status()->text(), QStringLiteral("Finalizando..."));
    window->_start_recording();  // nothing starts before the stop has ended
    EXPECT_FALSE(window->is_recording());
    tree->hold(false);
    WAIT_UNTIL(!window->is_finishing());
    EXPECT_EQ(record()->text(), QStringLiteral("Gravar"));
    EXPECT_EQ(status()->text(), QStringLiteral("1 ações gravadas em 00:00"));
    ASSERT_TRUE(window->recording()->action_at(0)->element());
    const Recording saved = open_recording_document(window->document_path());
    ASSERT_TRUE(saved.action_at(0)->element());
    EXPECT_EQ(saved.action_at(0)->element()->name, "Salvar");

    // Past the grace time the recording is listed and saved without the
    // element, and saved again when it comes.
    window.reset();
    stop_grace = std::chrono::milliseconds(0);
    window = std::make_unique<RecorderApp>(services());
    start_and_attach();
    tree->add(button);
    tree->hold(true);
    input->click(400, 300);
    WAIT_UNTIL(window->overlay()->entry_texts().size() == 1u);
    window->_stop_recording();
    EXPECT_FALSE(window->is_finishing());
    EXPECT_TRUE(record()->isEnabled());
    const fs::path document = window->document_path();
    ASSERT_FALSE(document.empty());
    EXPECT_FALSE(open_recording_document(document).action_at(0)->element());
    tree->hold(false);
    WAIT_UNTIL(!window->inspections_running());
    WAIT_UNTIL(open_recording_document(document).action_at(0)->element() != nullptr);
    auto& rows = window->action_list()->model();
    EXPECT_TRUE(rows.data(rows.index(0), Qt::AccessibleDescriptionRole).toString().contains(QStringLiteral("Salvar")));
    EXPECT_TRUE(modal.messages.empty());
}

// Warnings reach the window, not only standard error: a screenshots folder
// others can write and a session folder passed over (planted ahead by
// another account) come in one box at the start, once, and on the status
// line; a recordings folder others can write is on the status line when
// the window opens.
TEST_F(RecordingControlTest, FolderWarningsAreShownInTheWindow) {
    const fs::path shots = dir / "shots";
    fs::create_directories(shots);
    fs::permissions(shots, static_cast<fs::perms>(0777));
    plant_session_folders(shots, 30);
    start_and_attach();
    ASSERT_EQ(modal.messages.size(), 1u);
    EXPECT_EQ(modal.messages[0].kind, MessageKind::Warning);
    EXPECT_TRUE(modal.messages[0].text.contains(QStringLiteral("pode ser alterada por outros usuários")))
        << modal.messages[0].text.toStdString();
    EXPECT_TRUE(modal.messages[0].text.contains(QStringLiteral("já existia e não foi usada")))
        << modal.messages[0].text.toStdString();
    EXPECT_TRUE(status()->text().startsWith(QStringLiteral("Aviso: a pasta "))) << status()->text().toStdString();
    stop();
    start_and_attach();
    stop();
    // The same folder warning is not boxed again (a new passed-over folder
    // would be).
    for (std::size_t i = 1; i < modal.messages.size(); ++i)
        EXPECT_FALSE(modal.messages[i].text.contains(QStringLiteral("pode ser alterada")));

    const fs::path recordings = dir / "shared-recordings";
    fs::create_directories(recordings);
    fs::permissions(recordings, static_cast<fs::perms>(0777));
    config.RECORDINGS_DIR.set(recordings.string());
    RecorderApp another(services());
    auto* line = another.findChild<QLabel*>("statusLine");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text().toStdString(),
              "Aviso: a pasta " + recordings.string() +
                  " pode ser alterada por outros usuários; ajuste as permissões (chmod 700)");
}

TEST_F(RecordingControlTest, AnUnwritableRecordingsFolderKeepsTheJournal) {
    std::ofstream(dir / "arquivo") << "x";
    config.RECORDINGS_DIR.set((dir / "arquivo").string());  // a file where the folder should be
    start_and_attach();
    input->click(400, 300);
    WAIT_UNTIL(window->overlay()->entry_texts().size() == 1u);
    stop();
    ASSERT_EQ(modal.messages.size(), 1u);
    EXPECT_TRUE(modal.messages[0].text.startsWith(QStringLiteral("Erro ao salvar a gravação:\n")));
    EXPECT_TRUE(modal.messages[0].text.contains(QStringLiteral("journal.jsonl")));
    EXPECT_TRUE(window->document_path().empty());
    // The recording is still listed, and its journal is there for later.
    EXPECT_EQ(window->recording()->action_count(), 1u);
    EXPECT_EQ(find_unfinished_recordings(dir / "shots").size(), 1u);
}

// No field typed into can be checked: the window says so as the recording
// starts, on the status line and in the overlay.
TEST_F(RecordingControlTest, WithoutFieldChecksTheRecordingSaysSoAtOnce) {
    without_accessibility = true;
    start_and_attach();
    const QString notice = QString::fromUtf8(FIELD_CHECK_MISSING.data(), FIELD_CHECK_MISSING.size());
    WAIT_UNTIL(status()->text() == notice);
    EXPECT_TRUE(window->overlay()->entry_texts().contains(QStringLiteral("\u26A0 ") + notice));
    input->type("abc");
    stop();
    ASSERT_EQ(window->recording()->action_count(), 1u);
    EXPECT_TRUE(window->recording()->action_at(0)->is_secret);
}

// Text recorded in clear whose document could not be written lives in the
// journal; marking it as a password writes the document and removes the
// journal, so that no copy of the text is left on disk.
TEST_F(RecordingControlTest, APasswordMarkedAfterAFailedSaveLeavesNoJournal) {
    std::ofstream(dir / "arquivo") << "x";
    config.RECORDINGS_DIR.set((dir / "arquivo").string());
    start_and_attach();
    input->type("segredo9");
    stop();
    ASSERT_EQ(find_unfinished_recordings(dir / "shots").size(), 1u);
    ASSERT_EQ(window->recording()->action_at(0)->text, "segredo9");
    config.RECORDINGS_DIR.set((dir / "gravacoes").string());
    window->action_list()->request_mark_secret(0);
    EXPECT_TRUE(find_unfinished_recordings(dir / "shots").empty());
    ASSERT_FALSE(window->document_path().empty());
    EXPECT_EQ(read_file(window->document_path())->find("segredo9"), std::string::npos);
}

TEST_F(RecordingControlTest, AnInterruptedRecordingIsOfferedBack) {
    config.RECORDINGS_DIR.set((dir / "gravacoes").string());
    fs::create_directories(dir / "shots" / "session_1");
    Recording interrupted;
    interrupted.name = "Interrompida";
    interrupted.started_at = 1700000000.0;
    {
        RecordingJournal journal(dir / "shots" / "session_1", interrupted);
        for (const char* text : {"um", "dois"}) {
            auto typed = std::make_shared<RecordedAction>(ActionType::TYPE_TEXT, 1700000005.0);
            typed->text = text;
            journal.append(typed);
        }
    }
    // Declined: the journal stays.
    window.reset();
    modal.question_answers = {false};
    window = std::make_unique<RecorderApp>(services());
    WAIT_UNTIL(modal.messages.size() == 1u);
    EXPECT_EQ(modal.messages[0].title, QStringLiteral("Gravação interrompida"));
    EXPECT_TRUE(modal.messages[0].text.startsWith(QStringLiteral("Recuperar gravação interrompida?")));
    EXPECT_TRUE(modal.messages[0].text.contains(QStringLiteral("2 ações")));
    EXPECT_EQ(window->recording(), nullptr);
    EXPECT_EQ(find_unfinished_recordings(dir / "shots").size(), 1u);

    // Accepted: listed, saved, the journal gone.
    window.reset();
    modal.messages.clear();
    modal.question_answers = {true};
    window = std::make_unique<RecorderApp>(services());
    WAIT_UNTIL(window->recording() != nullptr);
    EXPECT_EQ(window->recording()->name, "Interrompida");
    EXPECT_EQ(window->action_list()->count_text(), QStringLiteral("Acoes Gravadas (2)"));
    EXPECT_FALSE(window->document_path().empty());
    EXPECT_EQ(open_recording_document(window->document_path()).action_count(), 2u);
    EXPECT_TRUE(find_unfinished_recordings(dir / "shots").empty());
}

TEST(StopMessageTest, MinutesGoPast59AndSecondsAreCut) {
    EXPECT_EQ(stop_message(12, 62 * 60 + 5.9), QStringLiteral("12 ações gravadas em 62:05"));
    EXPECT_EQ(stop_message(1, 9.99), QStringLiteral("1 ações gravadas em 00:09"));
    EXPECT_EQ(stop_message(3, 0.0), QStringLiteral("3 ações gravadas em 00:00"));
}

}  // namespace
}  // namespace ombrix::ui
