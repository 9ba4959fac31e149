// Closes the main window while a generation or an upload is still waiting
// for its peer, and ends the way the program does. The test around it
// expects exit status 0 well within its time-out: no crash, no hang, no
// "destroyed while thread is still running" abort.
//
//   close_during_work_probe generation|upload

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "../lib/fake_messages_api.h"
#include "app/config.h"
#include "platform/memory_credential_store.h"
#include "scripted_modal.h"
#include "services/oauth_client.h"
#include "services/platform_client.h"
#include "ui/gui_main.h"
#include "ui/progress_dialog.h"
#include "ui/recorder_app.h"
#include "ui/script_editor.h"
#include "ui/theme.h"
#include "utils/atomic_file.h"

using namespace ombrix;
using namespace ombrix::ui;

namespace {
const std::string SCRIPT = "*** Tasks ***\nT\n    Log    x\n";
}

int main(int argc, char** argv) {
    if (argc != 2 || (std::strcmp(argv[1], "generation") != 0 && std::strcmp(argv[1], "upload") != 0)) {
        std::cerr << "usage: close_during_work_probe generation|upload\n";
        return 2;
    }
    const bool upload = std::strcmp(argv[1], "upload") == 0;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    apply_theme(app);

    const auto dir = std::filesystem::temp_directory_path() / ("ombrix_close_probe_" + std::string(argv[1]));
    std::filesystem::create_directories(dir);
    MemoryCredentialStore store;
    Config config;
    config.load(ConfigSources{dir, dir, &store});
    config.ANTHROPIC_API_KEY.set("sk-ant-probe");

    // Peers that answer far later than the window stays open.
    auto* api = new FakeMessagesApi;
    api->script({{200, answer(SCRIPT), {}, upload ? 0 : 60'000}});
    auto* platform_api = new LoopbackServer;
    platform_api->server.Post("/api/automations", [](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(std::chrono::seconds(60));
        response.set_content(R"({"id": "x"})", "application/json");
    });
    platform_api->start();

    // The window configures the platform client from the settings.
    config.PLATFORM_API_URL.set(platform_api->url());
    config.PLATFORM_JWT_TOKEN.set("jwt");
    PlatformClient platform;
    OAuthClient oauth;
    testing::ScriptedModal modal;
    auto* window = new RecorderApp(AppServices{config, platform, oauth, [&] {
                                                   GeneratorOptions o;
                                                   o.api_key = config.ANTHROPIC_API_KEY.get();
                                                   o.base_url = api->url();
                                                   return o;
                                               }});
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();

    write_file_atomically(dir / "rec.json", R"({"actions": [{"type": "type_text", "timestamp": 1.0, "text": "a"}]})");
    modal.answers.push_back(QString::fromStdString((dir / "rec.json").string()));
    window->_open_recording();
    window->_generate_script();

    // Waits for the moment the work is under way, then closes the window.
    auto* poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, [&, window = QPointer<RecorderApp>(window)] {
        if (!window) return;
        if (!upload) {
            if (api->count() == 0) return;
        } else {
            if (window->generated_script().empty()) return;
            if (window->script_editor()->upload_button()->text() != QStringLiteral("Enviando...")) {
                window->_upload_to_platform();
                return;
            }
        }
        poll->stop();
        window->close();
    });
    poll->start(20);
    return finish_window_program(QApplication::exec());
}
