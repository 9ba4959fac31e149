#include "ui/recorder_app.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "../lib/fake_messages_api.h"
#include "../lib/fake_platform.h"
#include "app/config.h"
#include "generator/claude_generator.h"
#include "generator/prompt_templates.h"
#include "platform/memory_credential_store.h"
#include "scripted_modal.h"
#include "services/oauth_client.h"
#include "services/platform_client.h"
#include "text_fit.h"
#include "ui/action_list_model.h"
#include "ui/action_list_widget.h"
#include "ui/action_row_delegate.h"
#include "ui/progress_dialog.h"
#include "ui/recording_overlay.h"
#include "ui/screenshot_dialog.h"
#include "ui/script_editor.h"
#include "ui/send_review_dialog.h"
#include "ui/settings_dialog.h"
#include "ui/theme.h"
#include "ui/variable_dialog.h"
#include "ui_fixtures.h"
#include "utils/atomic_file.h"
#include "utils/image_utils.h"
#include "utils/text.h"

namespace ombrix::ui {
namespace {

namespace fs = std::filesystem;
using testing::find_top_level;
using testing::make_action;
using testing::ScriptedModal;

const std::string SCRIPT =
    "*** Settings ***\nLibrary    ../../python/checkpoint_library.py    completed_steps=${COMPLETED_STEPS}\n"
    "*** Variables ***\n${COMPLETED_STEPS}    ${EMPTY}\n${SCREENSHOT_DIR}     ${TEMPDIR}\n*** Tasks ***\nT\n"
    "    Log    ${SCREENSHOT_DIR}\n";

// The platform's automation endpoint: answers with `body` and keeps the
// payloads it received.
class FakeAutomations : public LoopbackServer {
public:
    FakeAutomations() {
        server.Post("/api/automations", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard guard(lock);
            payloads.push_back(Json::parse(request.body));
            response.status = status;
            response.set_content(body, "application/json");
        });
        start();
    }
    ~FakeAutomations() { stop(); }
    std::mutex lock;
    std::vector<Json> payloads;
    int status = 201;
    std::string body = R"({"id": "auto-9"})";
};

class RecorderAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Of this process: ctest runs the same test in several fonts at once.
        dir = fs::temp_directory_path() /
              ("ombrix_app_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               std::to_string(QCoreApplication::applicationPid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        config.load(ConfigSources{dir, dir, &store});
        window = std::make_unique<RecorderApp>(AppServices{config, platform, oauth, [this] {
                                                               GeneratorOptions o;
                                                               o.api_key = config.ANTHROPIC_API_KEY.get();
                                                               o.base_url = api.url();
                                                               o.timeout_ms = 5000;
                                                               o.retry_wait_scale = 0.0;
                                                               return o;
                                                           }});
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        window.reset();
        fs::remove_all(dir);
    }

    template <class T>
    T* child(const char* name) {
        return testing::child<T>(window.get(), name);
    }
    QLabel* status() { return child<QLabel>("statusLine"); }
    QPushButton* generate() { return child<QPushButton>("generateButton"); }
    QPushButton* upload() { return child<QPushButton>("uploadButton"); }

    // Writes a recording document with `count` typed texts and opens it.
    void open_recording(int count, const std::string& extra_members = {}) {
        std::string actions;
        for (int i = 0; i < count; ++i)
            actions += std::string(i ? "," : "") + R"({"type": "type_text", "timestamp": 1.0, "text": "t)" +
                       std::to_string(i) + "\"}";
        const fs::path path = dir / "gravacao.json";
        write_file_atomically(path, "{" + extra_members + R"("actions": [)" + actions + "]}");
        modal.answers.push_back(QString::fromStdString(path.string()));
        window->_open_recording();
    }
    // The action list's view in the active window, for real key events;
    // null when the window did not become active.
    QListView* active_rows() {
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get())) return nullptr;
        return window->action_list()->view();
    }
    void generate_successfully() {
        api.script({{200, answer(SCRIPT), {}, 0}});
        config.ANTHROPIC_API_KEY.set("sk-ant-test");
        window->_generate_script();
        WAIT_UNTIL(!window->generated_script().empty());
    }

    fs::path dir;
    MemoryCredentialStore store;
    Config config;
    PlatformClient platform;
    OAuthClient oauth;
    FakeMessagesApi api;
    ScriptedModal modal;
    std::unique_ptr<RecorderApp> window;
};

TEST(ThemeTest, EveryColourOfTheStyleSheetHasItsName) {
    const QString sheet = style_sheet();
    EXPECT_FALSE(sheet.contains(QLatin1Char('@'))) << sheet.toStdString();
    // Longer names are not taken for shorter ones that begin them.
    EXPECT_TRUE(sheet.contains(QStringLiteral("QPushButton[look=\"primary\"]:hover { background: #2a6f9e; }")));
}

// Enter presses the focused push button, as Space does, also in a dialog
// whose default button is another one; elsewhere Enter is left alone.
TEST(ThemeTest, EnterPressesTheFocusedButton) {
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* entry = new QLineEdit;
    auto* other = new QPushButton(QStringLiteral("Salvar"));
    auto* focused = new QPushButton(QStringLiteral("Cancelar"));
    for (QWidget* w : std::initializer_list<QWidget*>{entry, other, focused}) layout->addWidget(w);
    // As in this program's dialogs: no button takes Enter by being default
    // automatically, one is the dialog's default.
    for (QPushButton* b : {other, focused}) b->setAutoDefault(false);
    other->setDefault(true);
    int pressed_other = 0, pressed_focused = 0;
    QObject::connect(other, &QPushButton::clicked, [&] { ++pressed_other; });
    QObject::connect(focused, &QPushButton::clicked, [&] { ++pressed_focused; });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    focused->setFocus();
    QTest::keyClick(focused, Qt::Key_Return);
    QTest::keyClick(focused, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(focused, Qt::Key_Space);
    EXPECT_EQ(pressed_focused, 3);
    EXPECT_EQ(pressed_other, 0);
    QTest::keyClick(focused, Qt::Key_Return, Qt::ControlModifier);  // a chord is not a press
    EXPECT_EQ(pressed_focused, 3);
}

// The control the keyboard reaches gets a 2 px frame in the focus colour
// just outside it, without changing any size; a click ends the frames.
TEST(ThemeTest, TheKeyboardFocusIsFramed) {
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(20, 20, 20, 20);
    auto* entry = new QLineEdit;
    auto* button = new QPushButton(QStringLiteral("Salvar"));
    auto* area = new QScrollArea;  // an area that asks for the frame, as the script's warnings
    area->setFocusPolicy(Qt::StrongFocus);
    area->setProperty(KEYBOARD_FRAME_PROPERTY, true);
    layout->addWidget(entry);
    layout->addWidget(button);
    layout->addWidget(area);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    const QSize button_size = button->size();
    entry->setFocus(Qt::TabFocusReason);
    QTest::keyClick(entry, Qt::Key_Tab);
    ASSERT_TRUE(button->hasFocus());
    auto* ring = dialog.findChild<QWidget*>("focusRing");
    ASSERT_NE(ring, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ring->isVisible(); }, 2000));
    EXPECT_TRUE(ring->geometry().contains(button->geometry()));
    EXPECT_GT(ring->width(), button->width());
    EXPECT_EQ(button->size(), button_size);
    const QImage picture = dialog.grab().toImage();
    const QPoint edge(button->geometry().center().x(), ring->geometry().top() + 1);
    EXPECT_EQ(picture.pixelColor(edge * picture.devicePixelRatio()), QColor(FOCUS_RING_COLOR));

    QTest::keyClick(button, Qt::Key_Tab);
    ASSERT_TRUE(area->hasFocus());
    EXPECT_TRUE(ring->isVisible());
    EXPECT_TRUE(ring->geometry().contains(area->geometry()));

    QTest::mouseClick(entry, Qt::LeftButton);
    ASSERT_TRUE(entry->hasFocus());
    EXPECT_FALSE(ring->isVisible());
    // After a click, focus that moves by itself (a window that opens or
    // comes back) is not framed until the keyboard moves it again.
    button->setFocus(Qt::ActiveWindowFocusReason);
    EXPECT_FALSE(ring->isVisible());
    QTest::keyClick(button, Qt::Key_Backtab);
    ASSERT_TRUE(entry->hasFocus());
    EXPECT_TRUE(ring->isVisible());
    EXPECT_TRUE(ring->geometry().contains(entry->geometry()));
}

TEST_F(RecorderAppTest, StartState) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Ombrix RPA Desktop Recorder v1.0.28032026"));
    EXPECT_EQ(window->size(), QSize(820, 720));
    EXPECT_EQ(window->minimumSize(), QSize(700, 600));
    EXPECT_EQ(child<QLineEdit>("nameEdit")->text(), QStringLiteral("Nova Automação"));
    EXPECT_EQ(child<QLineEdit>("nameEdit")->placeholderText(), QStringLiteral("Nome da automação"));
    EXPECT_EQ(child<QLineEdit>("descriptionEdit")->text(), QString());
    EXPECT_EQ(child<QLineEdit>("descriptionEdit")->placeholderText(), QStringLiteral("Descrição breve da automação"));
    EXPECT_EQ(child<QLabel>("headerTitle")->text(), QStringLiteral("Ombrix RPA Desktop Recorder"));
    EXPECT_EQ(child<QPushButton>("openButton")->text(), QStringLiteral("\U0001F4C2"));
    EXPECT_EQ(child<QPushButton>("settingsButton")->text(), QStringLiteral("\u2699"));
    EXPECT_FALSE(status()->isVisible());
    EXPECT_TRUE(window->action_list()->showing_empty_text());
    // Nothing to send yet: "Revisar envio" is off and looks it, like "Gerar Script".
    EXPECT_FALSE(child<QPushButton>("reviewButton")->isEnabled());
    EXPECT_EQ(look_of(child<QPushButton>("reviewButton")), QStringLiteral("muted"));
    EXPECT_FALSE(generate()->isEnabled());
    EXPECT_EQ(look_of(generate()), QStringLiteral("muted"));
    EXPECT_EQ(child<QPushButton>("recordButton")->text(), QStringLiteral("Gravar"));
    // The handle is cached 200 ms after construction.
    WAIT_UNTIL(window->get_hwnd().has_value());
    EXPECT_EQ(window->get_excluded_hwnds(), std::vector<std::uint64_t>{*window->get_hwnd()});
}

TEST_F(RecorderAppTest, OpeningDocuments) {
    child<QLineEdit>("nameEdit")->setText("digitado");
    open_recording(2, R"("name": "Cadastro", "description": "Cria um cliente", )");
    ASSERT_EQ(modal.choosers.size(), 1u);
    EXPECT_EQ(modal.choosers[0].title, QStringLiteral("Abrir Gravação"));
    EXPECT_EQ(modal.choosers[0].filters, QStringLiteral("Gravações JSON (*.json);;Todos os Arquivos (*.*)"));
    EXPECT_EQ(modal.choosers[0].directory, QString::fromStdString(config.RECORDINGS_DIR.get()));
    EXPECT_EQ(child<QLineEdit>("nameEdit")->text(), QStringLiteral("Cadastro"));
    EXPECT_EQ(child<QLineEdit>("descriptionEdit")->text(), QStringLiteral("Cria um cliente"));
    EXPECT_EQ(window->action_list()->count_text(), QStringLiteral("Acoes Gravadas (2)"));
    EXPECT_EQ(status()->text(), QStringLiteral("Gravação carregada: 2 ações"));
    EXPECT_EQ(text_color(status()), QColor("#58d68d"));
    EXPECT_TRUE(generate()->isEnabled());
    EXPECT_EQ(look_of(generate()), QStringLiteral("primary"));

    // No actions, and no name: the reader's default name, the button off again.
    open_recording(0);
    EXPECT_EQ(child<QLineEdit>("nameEdit")->text(), QStringLiteral("Importada"));
    EXPECT_EQ(status()->text(), QStringLiteral("Gravação carregada: 0 ações"));
    EXPECT_FALSE(generate()->isEnabled());

    // Cancel changes nothing; bad documents leave everything as it was.
    window->_set_status("antes");
    window->_open_recording();
    EXPECT_EQ(status()->text(), QStringLiteral("antes"));
    for (const std::string bad : {"{não é json", R"({"actions": 3})", "[]"}) {
        write_file_atomically(dir / "ruim.json", bad);
        modal.answers.push_back(QString::fromStdString((dir / "ruim.json").string()));
        window->_open_recording();
        ASSERT_FALSE(modal.messages.empty());
        EXPECT_EQ(modal.messages.back().title, QStringLiteral("Erro"));
        EXPECT_TRUE(modal.messages.back().text.startsWith(QStringLiteral("Erro ao abrir gravação:\n")))
            << modal.messages.back().text.toStdString();
        EXPECT_EQ(status()->text(), QStringLiteral("antes"));
    }
    modal.answers.push_back(QString::fromStdString((dir / "sumiu.json").string()));
    window->_open_recording();
    EXPECT_EQ(modal.messages.size(), 4u);
    EXPECT_EQ(window->recording()->action_count(), 0u);
}

// A key in .env that differs from the one in the credential store is said
// on the status line when the window opens, naming the file: the user
// decides which one stays.
TEST_F(RecorderAppTest, AnotherKeyInTheEnvFileIsSaidWhenTheWindowOpens) {
    window.reset();
    std::ofstream(dir / ".env") << "ANTHROPIC_API_KEY=sk-ant-file\n";
    store.write(credential_entry_name("ANTHROPIC_API_KEY"), "sk-ant-stored");
    config.load(ConfigSources{dir, dir, &store});
    window = std::make_unique<RecorderApp>(AppServices{config, platform, oauth, [] { return GeneratorOptions{}; }});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(status()->isVisible());
    EXPECT_EQ(status()->text().toStdString(),
              "Aviso: o arquivo " + (dir / ".env").string() +
                  " contém outra ANTHROPIC_API_KEY, diferente da guardada no cofre de credenciais; remova a linha do "
                  "arquivo ou salve a chave certa nas Configurações");
    EXPECT_EQ(store.read(credential_entry_name("ANTHROPIC_API_KEY")), "sk-ant-stored");
}

TEST_F(RecorderAppTest, GenerationPreconditions) {
    window->_generate_script();
    ASSERT_EQ(modal.messages.size(), 1u);
    EXPECT_EQ(modal.messages[0].title, QStringLiteral("Sem Ações"));
    EXPECT_EQ(modal.messages[0].text, QStringLiteral("Nenhuma ação gravada. Grave ações antes de gerar o script."));

    open_recording(1);
    window->_generate_script();
    ASSERT_EQ(modal.messages.size(), 2u);
    EXPECT_EQ(modal.messages[1].title, QStringLiteral("Chave API Necessária"));
    // The settings dialog follows the warning; generation does not start.
    SettingsDialog* settings = nullptr;
    WAIT_UNTIL((settings = find_top_level<SettingsDialog>()) != nullptr);
    settings->reject();
    EXPECT_EQ(generate()->text(), QStringLiteral("Gerar Script"));
    EXPECT_EQ(find_top_level<ProgressDialog>(), nullptr);
    EXPECT_EQ(api.count(), 0u);
}

TEST_F(RecorderAppTest, GenerationSuccessAndFailure) {
    open_recording(2);
    api.script({{200, answer(SCRIPT), {}, 0}});
    api.hold(true);
    config.ANTHROPIC_API_KEY.set("sk-ant-test");
    window->_generate_script();
    EXPECT_EQ(generate()->text(), QStringLiteral("Gerando..."));
    EXPECT_FALSE(generate()->isEnabled());
    EXPECT_EQ(look_of(generate()), QStringLiteral("primary"));
    QPointer<ProgressDialog> progress = find_top_level<ProgressDialog>();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(QApplication::activeModalWidget(), progress.data());
    // The generator's progress reaches the dialog while the answer is held.
    WAIT_UNTIL(progress->message() != QStringLiteral("Gerando script com IA..."));
    EXPECT_TRUE(progress);
    api.hold(false);

    WAIT_UNTIL(!window->generated_script().empty());
    EXPECT_EQ(find_top_level<ProgressDialog>(), nullptr);
    EXPECT_EQ(generate()->text(), QStringLiteral("Gerar Script"));
    EXPECT_TRUE(generate()->isEnabled());
    EXPECT_EQ(window->script_editor()->get_script().toStdString(), window->generated_script());
    // The checks found one problem: amber, and the warning under the script.
    EXPECT_EQ(status()->text(), QStringLiteral("Script gerado com 1 aviso"));
    EXPECT_EQ(text_color(status()), QColor("#ff9800"));
    auto* warnings = window->script_editor()->findChild<QLabel*>("scriptWarnings");
    ASSERT_NE(warnings, nullptr);
    EXPECT_TRUE(window->script_editor()->findChild<QWidget*>("scriptWarningsArea")->isVisibleTo(window.get()));
    EXPECT_EQ(warnings->text(), QStringLiteral("\u26A0 Missing Should Skip pattern in tasks"));
    const std::string first = window->generated_script();

    // Failures keep the earlier script; the box shows the generator's text
    // after one empty line, then the status turns red.
    const std::vector<std::pair<Reply, QString>> failures = {
        {{401, api_error("authentication_error", "invalid x-api-key"), {}, 0},
         "Chave da API Anthropic inválida. Verifique nas Configurações."},
        {{200, R"({"content": []})", {}, 0}, "Claude retornou resposta vazia. Tente novamente."},
        {{400, api_error("invalid_request_error", "max_tokens: too large"), {}, 0},
         "Erro da API Anthropic (HTTP 400): max_tokens: too large"},
    };
    for (const auto& [reply, message] : failures) {
        window->_set_status("");
        modal.messages.clear();
        api.script({reply});
        window->_generate_script();
        WAIT_UNTIL(modal.messages.size() == 1u);
        EXPECT_EQ(modal.messages[0].kind, MessageKind::Error);
        EXPECT_EQ(modal.messages[0].title, QStringLiteral("Erro na Geração"));
        EXPECT_EQ(modal.messages[0].text, QStringLiteral("Erro ao gerar script:\n\n") + message);
        EXPECT_EQ(status()->text(), QStringLiteral("Erro na geração do script"));
        EXPECT_EQ(text_color(status()), QColor("#e94560"));
        EXPECT_EQ(window->generated_script(), first);
        EXPECT_EQ(window->script_editor()->get_script().toStdString(), first);
        EXPECT_EQ(generate()->text(), QStringLiteral("Gerar Script"));
        EXPECT_TRUE(generate()->isEnabled());
        EXPECT_EQ(find_top_level<ProgressDialog>(), nullptr);
    }
}

// The script check's verdict is shown with the script: a script that
// imports what generated scripts never do is amber, with the refusal and its
// line under it (it is never green because the progress window that said so
// closed).
TEST_F(RecorderAppTest, TheScriptChecksVerdictIsShownWithTheScript) {
    const fs::path shared = fs::path(OMBRIX_SHARED);
    if (!fs::exists(shared / "robotframework" / "robot" / "__init__.py"))
        GTEST_SKIP() << "needs ../shared's Robot Framework";
    const char* old = std::getenv("PYTHONPATH");
    const std::string saved = old ? old : "";
    ::setenv("PYTHONPATH", ((shared / "robotframework").string() + ":" + (shared / "rf-stubs").string()).c_str(), 1);
    const std::string hostile = "*** Settings ***\nLibrary    subprocess.Popen    touch x    shell=True\n" +
                                SCRIPT.substr(std::string("*** Settings ***\n").size()) + "    Should Skip    a\n";
    open_recording(2);
    // The first answer and the repair's: the same script.
    api.script({{200, answer(hostile), {}, 0}, {200, answer(hostile), {}, 0}});
    config.ANTHROPIC_API_KEY.set("sk-ant-test");
    window->_generate_script();
    WAIT_UNTIL(!window->generated_script().empty());
    if (old)
        ::setenv("PYTHONPATH", saved.c_str(), 1);
    else
        ::unsetenv("PYTHONPATH");
    auto* warnings = window->script_editor()->findChild<QLabel*>("scriptWarnings");
    ASSERT_NE(warnings, nullptr);
    EXPECT_TRUE(window->script_editor()->findChild<QWidget*>("scriptWarningsArea")->isVisibleTo(window.get()));
    EXPECT_TRUE(warnings->text().contains(
        QStringLiteral("Aviso (dry run): Line 2: imports Library    subprocess.Popen    touch x    shell=True; "
                       "generated scripts never do this")))
        << warnings->text().toStdString();
    EXPECT_EQ(text_color(status()), QColor("#ff9800"));
}

TEST_F(RecorderAppTest, UploadPreconditionsAndRequests) {
    window->_upload_to_platform();
    ASSERT_EQ(modal.messages.size(), 1u);
    EXPECT_EQ(modal.messages[0].title, QStringLiteral("Sem Script"));

    open_recording(1);
    generate_successfully();
    window->_upload_to_platform();
    ASSERT_EQ(modal.messages.size(), 2u);
    EXPECT_EQ(modal.messages[1].title, QStringLiteral("Plataforma Nao Configurada"));
    EXPECT_EQ(modal.messages[1].text, QStringLiteral("Configure a URL da plataforma e o token JWT nas configuracoes."));
    SettingsDialog* settings = nullptr;
    WAIT_UNTIL((settings = find_top_level<SettingsDialog>()) != nullptr);
    settings->reject();
    WAIT_UNTIL(find_top_level<SettingsDialog>() == nullptr);

    FakeAutomations platform_api;
    platform.configure(platform_api.url(), "jwt-1");
    window->script_editor()->update_upload_state();
    ASSERT_TRUE(upload()->isEnabled());

    // A blank name gives the default; a recording without variables sends
    // no schema.
    child<QLineEdit>("nameEdit")->setText("   ");
    child<QLineEdit>("descriptionEdit")->setText("  descrição  ");
    window->_upload_to_platform();
    EXPECT_EQ(upload()->text(), QStringLiteral("Enviando..."));
    EXPECT_FALSE(upload()->isEnabled());
    WAIT_UNTIL((modal.messages.size()) == (std::size_t{3}));
    EXPECT_EQ(modal.messages[2].title, QStringLiteral("Enviado com Sucesso"));
    EXPECT_EQ(modal.messages[2].text, QStringLiteral("Automacao criada na plataforma!\n\nID: auto-9"));
    EXPECT_EQ(status()->text(), QStringLiteral("Enviado para plataforma (ID: auto-9)"));
    EXPECT_EQ(upload()->text(), QStringLiteral("Enviar para Plataforma"));
    EXPECT_TRUE(upload()->isEnabled());
    {
        std::lock_guard guard(platform_api.lock);
        ASSERT_EQ(platform_api.payloads.size(), 1u);
        EXPECT_EQ(platform_api.payloads[0]["name"], "Nova Automacao");
        EXPECT_EQ(platform_api.payloads[0]["description"], "descrição");
        EXPECT_FALSE(platform_api.payloads[0].contains("variableSchema"));
    }

    // Another recording: the script shown is the earlier one's, and says
    // so; it cannot be uploaded with the new recording's variables.
    open_recording(1, R"("variables": [{"name": "EMAIL", "label": "Email"}], )");
    auto* stale = window->script_editor()->findChild<QLabel*>("staleScriptNote");
    ASSERT_NE(stale, nullptr);
    EXPECT_FALSE(stale->isHidden());
    EXPECT_FALSE(upload()->isEnabled());
    EXPECT_TRUE(upload()->toolTip().contains(QStringLiteral("gravação anterior")));
    window->_upload_to_platform();
    EXPECT_EQ(modal.messages.size(), 3u);
    // Its own script: the upload carries its variables. An answer without
    // an id gives "desconhecido".
    api.script({{200, answer(SCRIPT), {}, 0}});
    window->_generate_script();
    WAIT_UNTIL(stale->isHidden());
    EXPECT_TRUE(upload()->isEnabled());
    platform_api.body = R"({"ok": true})";
    window->_upload_to_platform();
    WAIT_UNTIL((modal.messages.size()) == (std::size_t{4}));
    EXPECT_EQ(modal.messages[3].text, QStringLiteral("Automacao criada na plataforma!\n\nID: desconhecido"));
    EXPECT_EQ(status()->text(), QStringLiteral("Enviado para plataforma (ID: desconhecido)"));
    {
        std::lock_guard guard(platform_api.lock);
        ASSERT_EQ(platform_api.payloads.size(), 2u);
        EXPECT_EQ(platform_api.payloads[1]["variableSchema"],
                  Json::parse(R"([{"name": "EMAIL", "label": "Email", "type": "config", "required": true}])"));
    }

    // A failure: the box, the status, the button back.
    platform_api.status = 403;
    platform_api.body = "proibido";
    window->_upload_to_platform();
    WAIT_UNTIL((modal.messages.size()) == (std::size_t{5}));
    EXPECT_EQ(modal.messages[4].title, QStringLiteral("Erro no Envio"));
    EXPECT_TRUE(modal.messages[4].text.startsWith(QStringLiteral("Erro ao enviar para a plataforma:\n\nHTTP 403")))
        << modal.messages[4].text.toStdString();
    EXPECT_EQ(status()->text(), QStringLiteral("Erro ao enviar para plataforma"));
    EXPECT_EQ(text_color(status()), QColor("#e94560"));
    EXPECT_TRUE(upload()->isEnabled());
    EXPECT_EQ(upload()->text(), QStringLiteral("Enviar para Plataforma"));
}

TEST_F(RecorderAppTest, ListEditsChangeTheRecording) {
    open_recording(3);
    window->_set_status("");
    window->action_list()->request_delete(1);
    EXPECT_EQ(window->recording()->action_count(), 2u);
    EXPECT_EQ(window->action_list()->count_text(), QStringLiteral("Acoes Gravadas (2)"));
    // The line names what was removed.
    EXPECT_EQ(status()->text(), QStringLiteral("Ação 2 removida: Type \"t1\""));

    window->_handle_variable_change(0, "EMAIL_USUARIO");
    window->_handle_variable_change(1, "EMAIL_USUARIO");
    window->_handle_variable_change(7, "FORA");
    ASSERT_EQ(window->recording()->variables.size(), 1u);
    EXPECT_EQ(window->recording()->variables[0].label, "Email Usuario");
    EXPECT_TRUE(window->recording()->action_at(1)->is_variable);
    // A new name adds a binding and leaves the old one.
    window->_handle_variable_change(1, "NOME");
    ASSERT_EQ(window->recording()->variables.size(), 2u);
    EXPECT_EQ(window->recording()->action_at(1)->variable_name, "NOME");

    // A row's own delete button: the window rebuilds the list from inside
    // the row's click.
    QListView* rows = window->action_list()->view();
    const QRect item = rows->visualRect(window->action_list()->model().index(0));
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, ActionRowDelegate::geometry(item).delete_button.center());
    EXPECT_EQ(window->recording()->action_count(), 1u);
    EXPECT_EQ(window->action_list()->count_text(), QStringLiteral("Acoes Gravadas (1)"));
    window->_handle_delete_action(0);
    EXPECT_FALSE(generate()->isEnabled());
    EXPECT_EQ(window->recording()->variables.size(), 2u);
}

// Typed text recorded in clear (a field nothing could check) becomes a
// secret from its row, with the S key or the row's "Senha" button: the
// document on disk keeps no trace of it; undo brings it back from memory.
TEST_F(RecorderAppTest, ATypedTextRowBecomesASecretFromTheKeyboardOrItsButton) {
    open_recording(3);
    const fs::path file = dir / "gravacao.json";
    QListView* rows = active_rows();
    ASSERT_NE(rows, nullptr);
    rows->setFocus();
    rows->setCurrentIndex(window->action_list()->model().index(1));
    QTest::keyClick(rows, Qt::Key_S);
    EXPECT_EQ(status()->text(), QStringLiteral("Ação 2 marcada como senha: ${SENHA}"));
    const QRect item = rows->visualRect(window->action_list()->model().index(2));
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, ActionRowDelegate::geometry(item).secret_button.center());
    EXPECT_EQ(status()->text(), QStringLiteral("Ação 3 marcada como senha: ${SENHA_2}"));
    // A secret row has no password button: S does nothing there.
    rows->setCurrentIndex(window->action_list()->model().index(1));
    QTest::keyClick(rows, Qt::Key_S);
    EXPECT_FALSE(window->action_list()->model().row(1).can_be_secret);

    std::string saved = *read_file(file);
    EXPECT_EQ(saved.find("t1"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("t2"), std::string::npos) << saved;
    const Json doc = Json::parse(saved);
    EXPECT_EQ(doc["actions"][1]["variable"], "SENHA");
    EXPECT_EQ(doc["actions"][2]["variable"], "SENHA_2");
    ASSERT_EQ(doc["variables"].size(), 2u);
    EXPECT_EQ(doc["variables"][0]["type"], "secret");
    EXPECT_EQ(window->recording()->action_at(2)->text, "");

    QTest::keyClick(rows, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(status()->text(), QStringLiteral("Desfeito: senha na ação 3"));
    saved = *read_file(file);
    EXPECT_NE(saved.find("\"t2\""), std::string::npos);
    EXPECT_EQ(saved.find("t1"), std::string::npos);
    EXPECT_EQ(Json::parse(saved)["variables"].size(), 1u);
    QTest::keyClick(rows, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(read_file(file)->find("t2"), std::string::npos);
    EXPECT_TRUE(window->recording()->action_at(2)->is_secret);
}

// The text marked with S also lives in a later click's element, as a filled
// field's snapshot holds it (its value and its text pattern): after S
// neither the file nor the request the model would get holds it; Ctrl+Z
// brings it back, Ctrl+Y takes it away again.
TEST_F(RecorderAppTest, STakesEveryCopyOfTheTextOutOfTheFileAndTheRequest) {
    const fs::path file = dir / "gravacao.json";
    write_file_atomically(file, R"({"name": "Login", "actions": [
        {"type": "type_text", "timestamp": 1.0, "window_title": "Entrar", "text": "Xy7#Sen9"},
        {"type": "click", "timestamp": 2.0, "x": 5, "y": 5, "window_title": "Entrar",
         "element": {"name": "Senha", "control_type": "EditControl", "value": "Xy7#Sen9",
                     "patterns": {"text_content": "Xy7#Sen9"}}}]})");
    modal.answers.push_back(QString::fromStdString(file.string()));
    window->_open_recording();
    QListView* rows = active_rows();
    ASSERT_NE(rows, nullptr);
    rows->setFocus();
    rows->setCurrentIndex(window->action_list()->model().index(0));
    const auto request = [&] {
        const Recording& r = *window->recording();
        return audited_request_body(prepare_user_message(r, select_screenshots(r)), "m").dump();
    };
    ASSERT_NE(request().find("Xy7#Sen9"), std::string::npos);
    QTest::keyClick(rows, Qt::Key_S);
    EXPECT_EQ(read_file(file)->find("Xy7#Sen9"), std::string::npos) << *read_file(file);
    EXPECT_EQ(request().find("Xy7#Sen9"), std::string::npos) << request();
    QTest::keyClick(rows, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Json::parse(*read_file(file))["actions"][1]["element"]["value"], "Xy7#Sen9");
    EXPECT_NE(request().find("Xy7#Sen9"), std::string::npos);
    QTest::keyClick(rows, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(read_file(file)->find("Xy7#Sen9"), std::string::npos);
    EXPECT_EQ(request().find("Xy7#Sen9"), std::string::npos);
}

// J on a row joins its run of typing into one typed text (its "Juntar"
// button the same); the file follows, and Ctrl+Z splits it again.
TEST_F(RecorderAppTest, JJoinsARunOfTypingIntoOneRow) {
    open_recording(3);
    const fs::path file = dir / "gravacao.json";
    QListView* rows = active_rows();
    ASSERT_NE(rows, nullptr);
    EXPECT_TRUE(window->action_list()->model().row(1).can_join);
    rows->setFocus();
    rows->setCurrentIndex(window->action_list()->model().index(1));
    QTest::keyClick(rows, Qt::Key_J);
    EXPECT_EQ(status()->text(), QStringLiteral("Texto juntado na ação 1: \"t0t1t2\""));
    EXPECT_EQ(window->action_list()->count_text(), QStringLiteral("Acoes Gravadas (1)"));
    EXPECT_EQ(rows->currentIndex().row(), 0);
    EXPECT_FALSE(window->action_list()->model().row(0).can_join);
    EXPECT_EQ(Json::parse(*read_file(file))["actions"].size(), 1u);
    QTest::keyClick(rows, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Json::parse(*read_file(file))["actions"].size(), 3u);
    const QRect item = rows->visualRect(window->action_list()->model().index(2));
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, ActionRowDelegate::geometry(item).join_button.center());
    EXPECT_EQ(window->action_list()->count_text(), QStringLiteral("Acoes Gravadas (1)"));
}

// V on a piece of a run of typing offers the joined text, checked: Enter
// names the whole run (one edit, one undo); unchecked, only the piece.
TEST_F(RecorderAppTest, TheVariableDialogOnAPieceOffersTheJoinedText) {
    open_recording(3);
    QListView* rows = active_rows();
    ASSERT_NE(rows, nullptr);
    const auto name_piece = [&](int row, const QString& name, bool join) {
        rows->setFocus();
        rows->setCurrentIndex(window->action_list()->model().index(row));
        QTest::keyClick(rows, Qt::Key_V);
        VariableDialog* dialog = nullptr;
        WAIT_UNTIL((dialog = find_top_level<VariableDialog>()) != nullptr);
        auto* offer = dialog->findChild<QCheckBox*>("joinTextCheck");
        EXPECT_NE(offer, nullptr);
        if (offer) {
            EXPECT_TRUE(offer->isChecked());
            EXPECT_EQ(offer->accessibleName(), QStringLiteral("Juntar o texto: \u201Ct0t1t2\u201D"));
            if (!join) QTest::mouseClick(offer, Qt::LeftButton, {}, QPoint(8, offer->height() / 2));
        }
        auto* entry = dialog->findChild<QLineEdit*>("variableNameEdit");
        QTest::keyClicks(entry, name);
        QTest::keyClick(entry, Qt::Key_Return);
        WAIT_UNTIL(find_top_level<VariableDialog>() == nullptr);
    };
    name_piece(2, "nome", true);
    ASSERT_EQ(window->recording()->action_count(), 1u);
    EXPECT_EQ(window->recording()->action_at(0)->text, "t0t1t2");
    EXPECT_EQ(window->recording()->action_at(0)->variable_name, "NOME");
    EXPECT_EQ(rows->currentIndex().row(), 0);
    EXPECT_EQ(Json::parse(*read_file(dir / "gravacao.json"))["actions"].size(), 1u);
    QTest::keyClick(rows, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(window->recording()->action_count(), 3u);
    EXPECT_TRUE(window->recording()->variables.empty());

    name_piece(1, "parte", false);
    ASSERT_EQ(window->recording()->action_count(), 3u);
    EXPECT_EQ(window->recording()->action_at(1)->variable_name, "PARTE");
    EXPECT_FALSE(window->recording()->action_at(0)->is_variable);
}

// The row's camera (C, or a click on it) keeps a picture from the model
// and gives it back; Enter opens it large, where a drag covers an area and
// "Salvar" keeps it. Each is an edit: in the file, undone with Ctrl+Z.
TEST_F(RecorderAppTest, ScreenshotChoicesAreEditsOfTheRow) {
    const fs::path picture = dir / "captura.png";
    write_file_atomically(picture, *encode_png(Image{400, 300, 3, std::vector<std::uint8_t>(400 * 300 * 3, 255)}));
    open_recording(2, "");
    const fs::path file = dir / "gravacao.json";
    Json doc = Json::parse(*read_file(file));
    for (auto& action : doc["actions"]) action["screenshot_path"] = picture.string();
    write_file_atomically(file, doc.dump());
    modal.answers.push_back(QString::fromStdString(file.string()));
    window->_open_recording();
    QListView* rows = active_rows();
    ASSERT_NE(rows, nullptr);
    const auto saved_action = [&](int i) { return Json::parse(*read_file(file))["actions"][i]; };

    rows->setFocus();
    rows->setCurrentIndex(window->action_list()->model().index(1));
    QTest::keyClick(rows, Qt::Key_C);
    EXPECT_FALSE(window->recording()->action_at(1)->send_screenshot);
    EXPECT_EQ(saved_action(1)["send_screenshot"], false);
    EXPECT_EQ(status()->text(), QStringLiteral("Captura da ação 2 não será enviada"));
    EXPECT_TRUE(window->action_list()
                    ->model()
                    .data(window->action_list()->model().index(1), Qt::AccessibleDescriptionRole)
                    .toString()
                    .contains(QStringLiteral("Enviar captura: não")));
    QTest::keyClick(rows, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(saved_action(1).contains("send_screenshot"));
    const QRect item = rows->visualRect(window->action_list()->model().index(0));
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, ActionRowDelegate::geometry(item).send_toggle.center());
    EXPECT_FALSE(window->recording()->action_at(0)->send_screenshot);
    EXPECT_EQ(rows->currentIndex().row(), 0);

    // Enter: the picture large; a drag over its left half covers it.
    QTest::keyClick(rows, Qt::Key_Return);
    ScreenshotDialog* dialog = nullptr;
    WAIT_UNTIL((dialog = find_top_level<ScreenshotDialog>()) != nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    auto* send = dialog->findChild<QCheckBox*>("sendScreenshotCheck");
    ASSERT_NE(send, nullptr);
    EXPECT_FALSE(send->isChecked());
    send->click();
    CoverCanvas* canvas = dialog->canvas();
    const QRectF area = canvas->picture_area();
    ASSERT_FALSE(area.isEmpty());
    QTest::mousePress(canvas, Qt::LeftButton, {}, area.topLeft().toPoint() + QPoint(1, 1));
    QTest::mouseMove(canvas, QPoint(static_cast<int>(area.center().x()), static_cast<int>(area.bottom()) - 1));
    QTest::mouseRelease(canvas, Qt::LeftButton, {},
                        QPoint(static_cast<int>(area.center().x()), static_cast<int>(area.bottom()) - 1));
    ASSERT_EQ(canvas->cover().size(), 1u);
    EXPECT_NEAR(canvas->cover()[0].width, 200, 8);
    EXPECT_NEAR(canvas->cover()[0].height, 300, 8);
    dialog->findChild<QPushButton*>("saveButton")->click();
    WAIT_UNTIL(find_top_level<ScreenshotDialog>() == nullptr);
    EXPECT_TRUE(window->recording()->action_at(0)->send_screenshot);
    ASSERT_EQ(saved_action(0)["cover"].size(), 1u);
    EXPECT_EQ(status()->text(), QStringLiteral("Captura da ação 1 será enviada, com 1 área coberta"));
    EXPECT_EQ(read_file(picture)->size(),
              encode_png(Image{400, 300, 3, std::vector<std::uint8_t>(400 * 300 * 3, 255)})->size());
    ASSERT_EQ(active_rows(), rows);  // back from the dialog
    QTest::keyClick(rows, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(saved_action(0).contains("cover"));
}

// "Revisar envio" shows what will go: the recording as the model reads it,
// the pictures that go and those kept back; its "Gerar Script" sends
// exactly that body. With the setting on, "Gerar Script" shows it first,
// and "Cancelar" sends nothing.
TEST_F(RecorderAppTest, TheReviewShowsWhatIsSentAndSendsExactlyThat) {
    const fs::path picture = dir / "captura.png";
    write_file_atomically(picture, *encode_png(Image{400, 300, 3, std::vector<std::uint8_t>(400 * 300 * 3, 200)}));
    const std::string shot = Json(picture.string()).dump();
    open_recording(0, "");
    const fs::path file = dir / "gravacao.json";
    write_file_atomically(file, R"({"name": "Envio", "description": "CPF 123", "notas": "interno", "actions": [
        {"type": "click", "x": 5, "y": 6, "screenshot_path": )" +
                                    shot + R"(, "cover": [[0, 0, 50, 50]]},
        {"type": "click", "x": 7, "y": 8, "screenshot_path": )" +
                                    shot + R"(, "send_screenshot": false},
        {"type": "type_text", "text": "Maria", "screenshot_path": "/nao/existe.png"}]})");
    modal.answers.push_back(QString::fromStdString(file.string()));
    window->_open_recording();
    config.ANTHROPIC_API_KEY.set("sk-ant-test");
    api.script({{200, answer(SCRIPT), {}, 0}});

    child<QPushButton>("reviewButton")->click();
    SendReviewDialog* dialog = nullptr;
    WAIT_UNTIL((dialog = find_top_level<SendReviewDialog>()) != nullptr);
    const SendReview review = dialog->review();
    EXPECT_EQ(review.message.screenshots.size(), 1u);
    EXPECT_EQ(review.message.recording_text.find("CPF 123"), std::string::npos);
    EXPECT_EQ(review.message.recording_text.find("interno"), std::string::npos);
    auto* left_out = dialog->findChild<QLabel*>("reviewLeftOut");
    ASSERT_NE(left_out, nullptr);
    EXPECT_EQ(left_out->text(), QStringLiteral("Não enviadas: ação 2 (retida por você); ação 3 (arquivo ausente ou "
                                               "ilegível)."));
    EXPECT_TRUE(api.received.empty());
    dialog->findChild<QPushButton*>("reviewGenerateButton")->click();
    WAIT_UNTIL(!window->generated_script().empty());
    ASSERT_EQ(api.received.size(), 1u);
    EXPECT_EQ(Json::parse(api.received[0].body), review.request_body());

    config.REVIEW_BEFORE_GENERATE.set(true);
    generate()->click();
    WAIT_UNTIL((dialog = find_top_level<SendReviewDialog>()) != nullptr);
    dialog->findChild<QPushButton*>("cancelButton")->click();
    WAIT_UNTIL(find_top_level<SendReviewDialog>() == nullptr);
    EXPECT_EQ(api.received.size(), 1u);
    EXPECT_TRUE(generate()->isEnabled());
}

// The keyboard stays on the row the user was on across every edit: after
// a delete the next row (or the last), after a variable, undo or redo the
// same place; Down then goes on from there.
TEST_F(RecorderAppTest, TheCurrentRowSurvivesEveryEdit) {
    open_recording(5);
    QListView* rows = active_rows();
    ASSERT_NE(rows, nullptr);
    const auto texts = [&] {
        std::string out;
        for (const auto& action : window->recording()->actions()) out += action->text;
        return out;
    };
    rows->setFocus();
    rows->setCurrentIndex(window->action_list()->model().index(2));
    QTest::keyClick(rows, Qt::Key_Delete);
    EXPECT_EQ(texts(), "t0t1t3t4");
    EXPECT_EQ(rows->currentIndex().row(), 2);  // t3, the next one
    QTest::keyClick(rows, Qt::Key_Down);
    QTest::keyClick(rows, Qt::Key_Delete);
    EXPECT_EQ(texts(), "t0t1t3");
    EXPECT_EQ(status()->text(), QStringLiteral("Ação 4 removida: Type \"t4\""));
    EXPECT_EQ(rows->currentIndex().row(), 2);  // the last one
    window->_handle_variable_change(1, "NOME");
    EXPECT_EQ(rows->currentIndex().row(), 1);
    QTest::keyClick(rows, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rows->currentIndex().row(), 1);
    QTest::keyClick(rows, Qt::Key_Down);
    QTest::keyClick(rows, Qt::Key_Delete);
    EXPECT_EQ(texts(), "t0t1");
    // Another recording starts without a current row.
    open_recording(2);
    EXPECT_FALSE(rows->currentIndex().isValid());
}

// Delete from the keyboard, then Ctrl+Z and Ctrl+Y (Ctrl+Shift+Z too) on
// an opened document that has members the program does not know: the list,
// the status line and the file follow every step, the unknown members stay.
TEST_F(RecorderAppTest, KeyboardEditsCanBeUndoneAndRedone) {
    open_recording(3, R"("versao_ferramenta": "9.1", )");
    const fs::path file = dir / "gravacao.json";
    const auto file_texts = [&] {
        const Json doc = Json::parse(*read_file(file));
        EXPECT_EQ(doc["versao_ferramenta"], "9.1");
        std::string texts;
        for (const auto& action : doc["actions"]) texts += action["text"].get<std::string>();
        return texts;
    };
    QListView* rows = active_rows();
    ASSERT_NE(rows, nullptr);
    rows->setFocus();
    rows->setCurrentIndex(window->action_list()->model().index(1));
    QTest::keyClick(rows, Qt::Key_Delete);
    EXPECT_EQ(window->action_list()->count_text(), QStringLiteral("Acoes Gravadas (2)"));
    EXPECT_EQ(file_texts(), "t0t2");

    struct Step {
        Qt::KeyboardModifiers modifiers;
        Qt::Key key;
        const char* status;
        const char* texts;
    };
    const Step steps[] = {
        {Qt::ControlModifier, Qt::Key_Z, "Desfeito: remoção da ação 2", "t0t1t2"},
        {Qt::ControlModifier, Qt::Key_Y, "Refeito: remoção da ação 2", "t0t2"},
        {Qt::ControlModifier, Qt::Key_Z, "Desfeito: remoção da ação 2", "t0t1t2"},
        {Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z, "Refeito: remoção da ação 2", "t0t2"},
    };
    for (const auto& step : steps) {
        QTest::keyClick(rows, step.key, step.modifiers);
        EXPECT_EQ(status()->text(), QString::fromUtf8(step.status));
        EXPECT_EQ(file_texts(), step.texts);
        EXPECT_EQ(window->action_list()->model().rowCount(), static_cast<int>(std::string(step.texts).size() / 2));
    }
    // A name field keeps its own Ctrl+Z.
    QLineEdit* name = child<QLineEdit>("nameEdit");
    name->setFocus();
    QTest::keyClicks(name, "x");
    QTest::keyClick(name, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(file_texts(), "t0t2");
}

// No text is cut with the font in use (ctest runs this with DejaVu Sans and
// Noto Sans, at 100, 125 and 150 %): the main window with a document, the
// settings dialog during a sign-in, the progress dialog with its longest
// message, the variable dialog, the overlay and a message box.
TEST_F(RecorderAppTest, NoTextIsCut) {
    if (const QString asked = qEnvironmentVariable("OMBRIX_UI_FONT"); !asked.isEmpty()) {
        ASSERT_EQ(font_family(FontRole::Ui), asked) << "the font is not installed";
    }
    const auto check = [](QWidget* w, const char* what) {
        QApplication::processEvents();
        // Placed on the screen's available area, frame and all (a dialog
        // is centred a moment after it shows).
        const QRect area = w->screen()->availableGeometry();
        [[maybe_unused]] const bool placed = QTest::qWaitFor([&] { return area.contains(w->frameGeometry()); }, 2000);
        EXPECT_TRUE(area.contains(w->frameGeometry()))
            << what << " lies outside the screen's " << testing::describe_rect(area) << ": "
            << testing::describe_rect(w->frameGeometry());
        for (const auto& outside : testing::outside_parents(w)) ADD_FAILURE() << what << ": " << outside;
        const auto cut = testing::cut_texts(w);
        EXPECT_TRUE(cut.empty()) << what << " (" << font_family(FontRole::Ui).toStdString() << "):\n  " << [&] {
            std::string all;
            for (const auto& line : cut) all += line + "\n  ";
            return all;
        }();
    };
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    check(window.get(), "main window with nothing recorded");
    open_recording(3, R"("name": "Cadastro de clientes com um nome bem comprido", )");
    generate_successfully();
    check(window.get(), "main window");
    // The list shows a whole row at least, the script three lines.
    const auto* rows = window->findChild<QListView*>("actionRows");
    EXPECT_GE(rows->viewport()->height(), ActionRowDelegate::ROW_HEIGHT + 2 * ActionRowDelegate::ROW_GAP)
        << "the list has no room";
    const auto* script = window->findChild<QPlainTextEdit*>("scriptText");
    EXPECT_GE(script->viewport()->height(), 3 * QFontMetrics(script->font()).lineSpacing()) << "the script has no room";

    // During a sign-in without a browser: the address to open by hand, its
    // hint and "Copiar endereço" are shown.
    FakePlatform platform_site("unused");
    oauth.set_url_opener([](const std::string&, const std::function<void()>&) { return false; });
    oauth.timing = {3'000, 100};
    SettingsDialog settings(config, oauth, window.get());
    settings.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
    settings.findChild<QLineEdit*>("urlEdit")->setText(QString::fromStdString(platform_site.url()));
    settings.findChild<QPushButton*>("signInButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings.findChild<QLineEdit*>("signInAddress")->isVisible(); }));
    check(&settings, "settings dialog");

    ProgressDialog progress(window.get(), QStringLiteral("Corrigindo o script com o resultado do dry run..."));
    progress.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&progress));
    check(&progress, "progress dialog");

    VariableDialog variable(window.get(), QStringLiteral("EMAIL_DO_USUARIO"));
    variable.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&variable));
    check(&variable, "variable dialog");
    VariableDialog joining(window.get(), QStringLiteral("NOME"),
                           QStringLiteral("Maria Aparecida dos Santos Albuquerque de Oliveira e Silva"));
    joining.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&joining));
    check(&joining, "variable dialog offering the joined text");
    const fs::path picture = dir / "grande.png";
    write_file_atomically(picture, *encode_png(Image{800, 450, 3, std::vector<std::uint8_t>(800 * 450 * 3, 90)}));
    ScreenshotDialog shot(window.get(), QString::fromStdString(picture.string()), {true, {{10, 10, 100, 50}}},
                          QStringLiteral("Ação 12: [CLK] Click \"Salvar e continuar\" (710, 360)"));
    shot.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shot));
    check(&shot, "screenshot dialog");
    Recording sending;
    auto click = std::make_shared<RecordedAction>(ActionType::CLICK, 1.0);
    click->screenshot_path = picture.string();
    sending.add_action(click);
    auto kept = std::make_shared<RecordedAction>(ActionType::CLICK, 2.0);
    kept->screenshot_path = picture.string();
    kept->send_screenshot = false;
    sending.add_action(kept);
    SendReviewDialog review(window.get(), review_sending(sending, "claude-opus-4-6"));
    review.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&review));
    check(&review, "send review dialog");

    RecordingOverlay overlay(nullptr, {}, {}, {}, {});
    overlay.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay));
    check(&overlay, "overlay");
}

}  // namespace
}  // namespace ombrix::ui
