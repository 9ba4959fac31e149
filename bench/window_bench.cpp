// Benchmarks of the window, printed as key=value lines for
// scripts/window_bench.sh, which sets them against the Tk baseline.
//
//   ombrix_window_bench list N DIR     rebuild of an N-action list with screenshots
//   ombrix_window_bench highlight N    colouring an N-line script
//   ombrix_window_bench startup        start to the main window's first frame

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QListView>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/config.h"
#include "platform/memory_credential_store.h"
#include "services/oauth_client.h"
#include "services/platform_client.h"
#include "ui/action_list_model.h"
#include "ui/action_list_widget.h"
#include "ui/recorder_app.h"
#include "ui/robot_highlighter.h"
#include "ui/theme.h"
#include "ui/thumbnail_cache.h"
#include "utils/atomic_file.h"
#include "utils/image_utils.h"
#include "utils/jpeg_codec.h"

using namespace ombrix;
using namespace ombrix::ui;
namespace fs = std::filesystem;

namespace {

QElapsedTimer process_clock;

double resident_mb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// 800 x 450 JPEG screenshots with different content, made once per folder.
std::vector<std::string> screenshots(const fs::path& dir, int count) {
    fs::create_directories(dir);
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        const fs::path path = dir / ("shot_" + std::to_string(i) + ".jpg");
        if (!fs::exists(path)) {
            Image image{800, 450, 3, std::vector<std::uint8_t>(800 * 450 * 3)};
            for (int y = 0; y < 450; ++y)
                for (int x = 0; x < 800; ++x) {
                    auto* p = &image.pixels[static_cast<std::size_t>((y * 800 + x) * 3)];
                    p[0] = static_cast<std::uint8_t>(x + i * 7);
                    p[1] = static_cast<std::uint8_t>(y + i * 13);
                    p[2] = static_cast<std::uint8_t>((x ^ y) + i);
                }
            write_file_atomically(path, *encode_jpeg(image, 65));
        }
        paths.push_back(path.string());
    }
    return paths;
}

Recording recording_with(const std::vector<std::string>& shots) {
    Recording recording;
    for (std::size_t i = 0; i < shots.size(); ++i) {
        const bool typed = i % 3 == 1;
        auto action = std::make_shared<RecordedAction>(typed ? ActionType::TYPE_TEXT : ActionType::CLICK, 1.0);
        action->text = typed ? "texto digitado " + std::to_string(i) : "";
        action->window_title = "Cadastro de clientes - Sistema";
        action->screenshot_path = shots[i];
        auto element = std::make_shared<ElementInfo>();
        element->control_type = "ButtonControl";
        element->name = "Salvar " + std::to_string(i);
        element->automation_id = "btn" + std::to_string(i);
        action->set_element(element);
        recording.add_action(action);
    }
    return recording;
}

// Every row in view has its thumbnail (or is known to have none).
bool visible_thumbnails_done(ActionListWidget& list) {
    QListView* view = list.view();
    for (int row = 0; row < list.row_count(); ++row) {
        const QRect rect = view->visualRect(list.model().index(row));
        if (rect.top() > view->viewport()->height()) break;
        if (list.thumbnails().lookup(list.model().row(row).screenshot_path).state == ThumbnailCache::State::Loading)
            return false;
    }
    return true;
}

int bench_list(int count, const fs::path& dir) {
    const auto shots = screenshots(dir, count);
    Recording recording = recording_with(shots);
    ActionListWidget list;
    list.resize(788, 300);  // the list's share of the 820 x 720 window
    list.show();
    QApplication::processEvents();
    const double idle_mb = resident_mb();

    // Cold: nothing cached; time until the rows are laid out and drawn, then
    // until every thumbnail in view is drawn.
    QElapsedTimer clock;
    clock.start();
    list.set_actions(&recording);
    list.view()->doItemsLayout();
    list.view()->viewport()->repaint();
    const double cold_ms = clock.nsecsElapsed() / 1e6;
    while (!visible_thumbnails_done(list)) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    list.view()->viewport()->repaint();
    const double thumbnails_ms = clock.nsecsElapsed() / 1e6;

    // Warm: what a delete or a named variable costs.
    std::vector<double> rebuilds;
    for (int i = 0; i < 7; ++i) {
        clock.restart();
        list.set_actions(&recording);
        list.view()->doItemsLayout();
        list.view()->viewport()->repaint();
        rebuilds.push_back(clock.nsecsElapsed() / 1e6);
        while (!visible_thumbnails_done(list)) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    std::printf("qt_rebuild_ms=%.3f\nqt_first_rebuild_ms=%.3f\nqt_thumbnails_shown_ms=%.3f\n", median(rebuilds),
                cold_ms, thumbnails_ms);
    std::printf("rss_list_mb=%.1f\nrss_before_list_mb=%.1f\n", resident_mb(), idle_mb);
    return 0;
}

int bench_highlight(int lines) {
    std::string script = "*** Settings ***\nLibrary    RPA.Desktop\n\n*** Tasks ***\nCadastro\n";
    for (int i = 0; i < lines - 5; ++i)
        script += i % 4 == 0
                      ? "    # passo " + std::to_string(i) + "\n"
                      : "    Click    image:${SCREENSHOT_DIR}/b" + std::to_string(i) + ".png    # clique  ${x}\n";
    const QString text = QString::fromStdString(script);
    std::vector<double> runs;
    int coloured = 0;
    for (int i = 0; i < 7; ++i) {
        QTextDocument document;
        RobotHighlighter highlighter(&document);
        document.documentLayout();  // a document signals its changes once it has a layout, as in the viewer
        QElapsedTimer clock;
        clock.start();
        document.setPlainText(text);  // the highlighter colours every block
        runs.push_back(clock.nsecsElapsed() / 1e6);
        coloured = 0;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            if (!block.layout()->formats().isEmpty()) ++coloured;
    }
    // Lines that got colour: shows the run coloured every block.
    std::printf("highlight_ms=%.3f\nhighlight_lines=%d\nhighlight_coloured_lines=%d\n", median(runs), lines, coloured);
    return 0;
}

class FirstFrame : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && shown_ms < 0) {
            shown_ms = process_clock.nsecsElapsed() / 1e6;
            QMetaObject::invokeMethod(qApp, &QApplication::quit, Qt::QueuedConnection);
        }
        return false;
    }
    double shown_ms = -1;
};

int bench_startup(int argc, char** argv) {
    QApplication app(argc, argv);
    apply_theme(app);
    const fs::path dir = fs::temp_directory_path() / "ombrix_window_bench_home";
    fs::create_directories(dir);
    MemoryCredentialStore store;
    Config config;
    config.load(ConfigSources{dir, dir, &store});
    PlatformClient platform;
    OAuthClient oauth;
    RecorderApp window(AppServices{config, platform, oauth, [] { return GeneratorOptions{}; }});
    FirstFrame first;
    window.installEventFilter(&first);
    window.show();
    QApplication::exec();
    std::printf("startup_first_frame_ms=%.3f\nrss_idle_mb=%.1f\n", first.shown_ms, resident_mb());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    process_clock.start();
    if (argc >= 2 && std::strcmp(argv[1], "startup") == 0) return bench_startup(argc, argv);
    QApplication app(argc, argv);
    apply_theme(app);
    if (argc == 4 && std::strcmp(argv[1], "list") == 0) return bench_list(std::atoi(argv[2]), argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "highlight") == 0) return bench_highlight(std::atoi(argv[2]));
    std::fprintf(stderr, "usage: ombrix_window_bench list N DIR | highlight N | startup\n");
    return 2;
}
