// Takes the README's pictures of the window on a real display (run it under
// Xvfb with a window manager): the main window empty, the main window with a
// sample recording and a highlighted sample script, the variable dialog, the
// progress dialog, the recording overlay and the settings dialog. The screen itself is grabbed, so
// the pictures show what a user sees, frames included.
//
//   ombrix_window_pictures RECORDING.json SCRIPT.robot OUT_DIR

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <functional>
#include <iostream>

#include "app/config.h"
#include "app/recording_documents.h"
#include "platform/memory_credential_store.h"
#include "services/oauth_client.h"
#include "services/platform_client.h"
#include "ui/action_list_widget.h"
#include "ui/modal.h"
#include "ui/progress_dialog.h"
#include "ui/recorder_app.h"
#include "ui/recording_overlay.h"
#include "ui/script_editor.h"
#include "ui/settings_dialog.h"
#include "ui/theme.h"
#include "ui/variable_dialog.h"
#include "utils/atomic_file.h"
#include "utils/image_utils.h"
#include "utils/text.h"

using namespace ombrix;
using namespace ombrix::ui;
namespace fs = std::filesystem;

namespace {

// Answers the open-file chooser with the sample document; everything else
// goes to the real dialogs.
class SampleModal final : public Modal {
public:
    explicit SampleModal(QString document) : _document(std::move(document)) {}
    void show_message(QWidget* parent, MessageKind kind, const QString& title, const QString& text,
                      std::function<void()> dismissed) override {
        std::cerr << "message: " << title.toStdString() << ": " << text.toStdString() << "\n";
        (void)parent, (void)kind;
        if (dismissed) dismissed();
    }
    void ask_question(QWidget*, const QString&, const QString&, std::function<void(bool)> answered) override {
        answered(false);
    }
    void choose_open_file(QWidget*, const QString&, const QString&, const QList<FileFilter>&,
                          std::function<void(const QString&)> chosen) override {
        chosen(_document);
    }
    void choose_save_file(QWidget*, const SaveFileRequest&, std::function<void(const QString&)> chosen) override {
        chosen({});
    }
    void choose_folder(QWidget*, const QString&, const QString&, std::function<void(const QString&)> chosen) override {
        chosen({});
    }

private:
    QString _document;
};

// The window's frame on the screen, as the user sees it.
bool grab(QWidget* window, const fs::path& file) {
    const QRect frame = window->frameGeometry();
    const QPixmap shot = window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    if (!shot.save(QString::fromStdString(file.string()), "PNG")) {
        std::cerr << "could not write " << file << "\n";
        return false;
    }
    std::cout << file.string() << "\n";
    return true;
}

// Takes the picture of the dialog in front, then closes it.
bool grab_and_close_modal(const fs::path& file) {
    QWidget* dialog = QApplication::activeModalWidget();
    const bool ok = dialog && grab(dialog, file);
    // done(), not close(): the progress dialog refuses to be closed (its
    // work goes on), which kept the program from ending after the last
    // picture.
    if (auto* modal = qobject_cast<QDialog*>(dialog))
        modal->done(QDialog::Rejected);
    else if (dialog)
        dialog->close();
    return ok;
}

// Writes a screenshot for every action of the sample document, so that the
// list shows thumbnails, and returns the document with their paths.
std::string with_screenshots(const std::string& document, const fs::path& dir) {
    Json json = Json::parse(document);
    int i = 0;
    for (auto& action : json["actions"]) {
        Image image{400, 225, 3, std::vector<std::uint8_t>(400 * 225 * 3)};
        for (int y = 0; y < 225; ++y)
            for (int x = 0; x < 400; ++x) {
                auto* p = &image.pixels[static_cast<std::size_t>((y * 400 + x) * 3)];
                const bool bar = y < 24;
                const bool field = y > 80 && y < 110 && x > 60 && x < 340;
                p[0] = static_cast<std::uint8_t>(bar ? 40 + i * 12 : field ? 250 : 228);
                p[1] = static_cast<std::uint8_t>(bar ? 90 : field ? 250 : 232);
                p[2] = static_cast<std::uint8_t>(bar ? 160 : field ? 250 : 238);
            }
        const fs::path path = dir / ("shot_" + std::to_string(i++) + ".png");
        write_file_atomically(path, *encode_png(image));
        action["screenshot_path"] = path.string();
    }
    return json.dump(2);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: ombrix_window_pictures RECORDING.json SCRIPT.robot OUT_DIR\n";
        return 2;
    }
    QApplication app(argc, argv);
    apply_theme(app);
    const fs::path out = argv[3];
    const fs::path work = fs::temp_directory_path() / "ombrix_window_pictures";
    fs::create_directories(out);
    fs::create_directories(work);
    const auto document = read_file(argv[1]);
    const auto script = read_file(argv[2]);
    if (!document || !script) {
        std::cerr << "cannot read the sample files\n";
        return 2;
    }
    write_file_atomically(work / "gravacao.json", with_screenshots(*document, work));

    MemoryCredentialStore store;
    Config config;
    config.load(ConfigSources{work, work, &store});
    config.PLATFORM_API_URL.set("http://localhost:5000");
    config.PLATFORM_AUTH_EMAIL.set("ana@exemplo.com.br");
    config.PLATFORM_JWT_TOKEN.set("token");
    config.ANTHROPIC_API_KEY.set("sk-ant-api03-exemplo");
    PlatformClient platform;
    OAuthClient oauth;
    SampleModal modal(QString::fromStdString((work / "gravacao.json").string()));
    set_modal(&modal);

    RecorderApp window(AppServices{config, platform, oauth, [] { return GeneratorOptions{}; }});
    // At the available area's top left: the window is as large as the
    // screen lets it be, and the pictures show it whole.
    if (const QScreen* screen = window.screen()) window.move(screen->availableGeometry().topLeft());
    window.show();

    QPointer<RecordingOverlay> overlay;
    // Each step waits for the window manager and the dialogs' centring.
    std::deque<std::function<bool()>> steps = {
        [&] { return grab(&window, out / "main-window-empty.png"); },
        [&] {
            window._open_recording();
            window.script_editor()->set_script(QString::fromStdString(*script));
            return true;
        },
        [&] { return grab(&window, out / "main-window.png"); },
        [&] {
            window.action_list()->request_mark_variable(1);
            return true;
        },
        [&] { return grab_and_close_modal(out / "variable-dialog.png"); },
        [&] {
            (new VariableDialog(&window, QStringLiteral("NOME"), QStringLiteral("Maria da Silva")))->show();
            return true;
        },
        [&] { return grab_and_close_modal(out / "variable-dialog-joined.png"); },
        [&] {
            window.action_list()->request_view_screenshot(0);
            return true;
        },
        [&] { return grab_and_close_modal(out / "screenshot-dialog.png"); },
        [&] {
            config.ANTHROPIC_API_KEY.set("sk-ant-api03-exemplo");
            window._review_sending();
            return true;
        },
        [&] { return grab_and_close_modal(out / "send-review-dialog.png"); },
        [&] {
            auto* progress = new ProgressDialog(&window);
            progress->set_message(QStringLiteral("Enviando para Claude (claude-opus-4-6)..."));
            progress->open();
            return true;
        },
        [&] { return grab_and_close_modal(out / "progress-dialog.png"); },
        [&] {
            overlay = new RecordingOverlay(&window);
            for (std::size_t i = 0; i < window.recording()->action_count(); ++i)
                overlay->add_action(*window.recording()->action_at(i));
            overlay->show();
            return true;
        },
        [&] {
            const bool ok = overlay && grab(overlay, out / "recording-overlay.png");
            if (overlay) overlay->destroy();
            return ok;
        },
        [&] {
            window._open_settings();
            return true;
        },
        [&] { return grab_and_close_modal(out / "settings-dialog.png"); },
    };
    int status = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (steps.empty()) {
            QApplication::quit();
            return;
        }
        if (!steps.front()()) status = 1;
        steps.pop_front();
    });
    timer.start(700);
    QApplication::exec();
    set_modal(nullptr);
    return status;
}
