// Benchmarks of the window, printed as key=value lines for
// scripts/window_bench.sh, which sets them against the Tk baseline.
//
//   ombrix_window_bench list N DIR     rebuild of an N-action list with screenshots
//   ombrix_window_bench highlight N    colouring an N-line script
//   ombrix_window_bench startup        start to the main window's first frame
//   ombrix_window_bench relay N        N clicks from a hook thread to the recording overlay

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QListView>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/config.h"
#include "app/recording_documents.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_input.h"
#include "platform/memory_credential_store.h"
#include "recorder/recording_journal.h"
#include "services/oauth_client.h"
#include "services/platform_client.h"
#include "ui/action_list_model.h"
#include "ui/action_list_widget.h"
#include "ui/recorder_app.h"
#include "ui/recording_overlay.h"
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

// --- relay: clicks from the mouse hook's thread to the recording overlay ---
//
// A recording made from the window on the fake desktop: after the attach, a
// thread of its own plays the mouse hook's event thread and clicks N times
// as fast as it can, each click at coordinates of its own, while the UI
// thread runs its loop. The fake screen makes the grab itself free, but each
// click's screenshot is still cut, JPEG-encoded and written on the clicking
// thread, as the real hook thread does, so that sets the clicking rate. What
// is measured is what follows the capture: the session's relay of each
// action, the journal's queue and the posted task that adds the entry to the
// overlay; not the screen grab.

using SteadyClock = std::chrono::steady_clock;

double ms_between(SteadyClock::time_point from, SteadyClock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Nearest rank.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(v.size())));
    return v[std::min(v.size(), std::max<std::size_t>(rank, 1)) - 1];
}

QPoint relay_point(int index) {
    return {100 + index % 1000, 200 + index / 1000};
}

// The click index an overlay line or a recorded click stands for; -1 when
// it is not one of ours.
int relay_index(int x, int y, int count) {
    const int index = (y - 200) * 1000 + (x - 100);
    return x >= 100 && x < 1100 && index >= 0 && index < count ? index : -1;
}

// Times every event the application delivers. The posted tasks arrive as
// meta-call events to the application object; one during which the
// overlay's newest entry changed is the one that added that entry. The
// check runs after the timed part.
class TimingApplication : public QApplication {
public:
    TimingApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override {
        if (!window || depth > 0) return QApplication::notify(receiver, event);
        // Outermost deliveries only: a nested one is part of its caller's time.
        ++depth;
        const auto start = SteadyClock::now();
        const bool result = QApplication::notify(receiver, event);
        const auto end = SteadyClock::now();
        --depth;
        if (timing_events) longest_event_ms = std::max(longest_event_ms, ms_between(start, end));
        if (event->type() != QEvent::MetaCall || receiver != this) return result;
        if (RecordingOverlay* overlay = window->overlay()) {
            const QStringList texts = overlay->entry_texts();
            const QString newest = texts.isEmpty() ? QString() : texts.back();
            if (newest != last_entry) {
                last_entry = newest;
                const auto match = coordinates.match(newest);
                const int index = match.hasMatch() ? relay_index(match.captured(1).toInt(), match.captured(2).toInt(),
                                                                 static_cast<int>(shown_at.size()))
                                                   : -1;
                if (index >= 0 && !shown_at[static_cast<std::size_t>(index)]) {
                    shown_at[static_cast<std::size_t>(index)] = end;
                    entry_ui_ms.push_back(ms_between(start, end));
                    ++shown;
                }
            }
        }
        return result;
    }

    RecorderApp* window = nullptr;
    QString last_entry;
    QRegularExpression coordinates{QStringLiteral("\\((\\d+), (\\d+)\\)")};
    std::vector<std::optional<SteadyClock::time_point>> shown_at;
    std::vector<double> entry_ui_ms;
    int shown = 0;
    // The longest single delivery of any event while the clicks are relayed:
    // a longest UI block well above it is time the thread was not running.
    bool timing_events = false;
    double longest_event_ms = 0;

private:
    int depth = 0;
};

// Runs the loop until `done` or `limit_ms` passed; false on the limit.
template <typename Done>
bool run_until(Done done, int limit_ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit_ms) return false;
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// The clicks a recording holds, by index; anything else is counted apart.
struct ClickCount {
    int distinct = 0;
    int duplicates = 0;
    int other = 0;
};

ClickCount count_clicks(const Recording& recording, int count) {
    ClickCount result;
    std::vector<bool> seen(static_cast<std::size_t>(count));
    for (const ActionPtr& action : recording.actions()) {
        const int index = action->action_type == ActionType::CLICK ? relay_index(action->x, action->y, count) : -1;
        if (index < 0) {
            ++result.other;
        } else if (seen[static_cast<std::size_t>(index)]) {
            ++result.duplicates;
        } else {
            seen[static_cast<std::size_t>(index)] = true;
            ++result.distinct;
        }
    }
    return result;
}

int bench_relay(int argc, char** argv, int count) {
    TimingApplication app(argc, argv);
    apply_theme(app);
    if (count <= 0 || count > 1000 * 1000) {
        std::fprintf(stderr, "relay: N from 1 to 1000000\n");
        return 2;
    }
    const fs::path dir =
        fs::temp_directory_path() / ("ombrix_relay_bench_" + std::to_string(QCoreApplication::applicationPid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    struct RemoveDir {
        fs::path dir;
        ~RemoveDir() {
            std::error_code ignored;
            fs::remove_all(dir, ignored);
        }
    } cleanup{dir};

    MemoryCredentialStore store;
    Config config;
    config.load(ConfigSources{dir, dir, &store});
    config.RECORDINGS_DIR.set((dir / "gravacoes").string());
    PlatformClient platform;
    OAuthClient oauth;
    FakeInputSource* input = nullptr;
    RecorderApp window(AppServices{config, platform, oauth, [] { return GeneratorOptions{}; },
                                   [&input] { return make_fake_desktop(input); },
                                   [&dir] {
                                       return RecordingOptions{dir / "shots", false, {}};
                                   }});
    window.show();
    app.window = &window;
    app.shown_at.assign(static_cast<std::size_t>(count), std::nullopt);

    window._start_recording();
    if (!run_until([&] { return input && input->mouse_hooked(); }, 10000)) {
        std::fprintf(stderr, "relay: the session never attached\n");
        return 1;
    }

    // The longest gap between runs of a 1 ms timer while the clicks are
    // relayed: the longest the UI thread did not get back to its loop, busy
    // with anything or not scheduled by the system at all.
    std::atomic<bool> clicking{false};
    std::atomic<bool> clicked_all{false};
    double longest_gap_ms = 0;
    auto last_tick = SteadyClock::now();
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const auto now = SteadyClock::now();
        if (clicking) longest_gap_ms = std::max(longest_gap_ms, ms_between(last_tick, now));
        app.timing_events = clicking;
        last_tick = now;
    });
    ticker.start();
    QApplication::processEvents();

    std::vector<SteadyClock::time_point> injected_at(static_cast<std::size_t>(count));
    SteadyClock::time_point first_click, last_click;
    std::thread hook_thread([&] {
        clicking = true;
        for (int i = 0; i < count; ++i) {
            const QPoint p = relay_point(i);
            // The press's handler grabs, encodes and writes the screenshot
            // before it hands the action on: the delay includes that.
            injected_at[static_cast<std::size_t>(i)] = SteadyClock::now();
            input->click(p.x(), p.y(), MouseButton::left, true);
            input->click(p.x(), p.y(), MouseButton::left, false);
        }
        first_click = injected_at.front();
        last_click = SteadyClock::now();
        clicked_all = true;
    });
    const bool all_shown = run_until([&] { return clicked_all && app.shown == count; }, 60000);
    hook_thread.join();
    // When some never showed, whatever is still queued gets its chance.
    if (!all_shown) run_until([] { return false; }, 500);
    clicking = false;
    app.timing_events = false;
    ticker.stop();

    // The journal is written on its own thread: wait until it holds every
    // click, or give up after a while and count what it holds.
    std::size_t journal_actions = 0;
    run_until(
        [&] {
            const auto found = find_unfinished_recordings(dir / "shots");
            journal_actions = found.empty() ? 0 : found.back().recording.action_count();
            return journal_actions >= static_cast<std::size_t>(count);
        },
        10000);

    window._stop_recording();
    app.window = nullptr;
    const ClickCount recorded = window.recording() ? count_clicks(*window.recording(), count) : ClickCount{};
    std::size_t document_actions = 0;
    if (!window.document_path().empty())
        document_actions = open_recording_document(window.document_path()).action_count();

    std::vector<double> delays;
    for (int i = 0; i < count; ++i)
        if (const auto& shown = app.shown_at[static_cast<std::size_t>(i)])
            delays.push_back(ms_between(injected_at[static_cast<std::size_t>(i)], *shown));
    const double clicking_s = ms_between(first_click, last_click) / 1000.0;

    std::printf("relay_actions=%d\nrelay_lost=%d\n", count, count - recorded.distinct);
    std::printf("relay_recorded_other=%d\nrelay_recorded_duplicates=%d\n", recorded.other, recorded.duplicates);
    std::printf("relay_shown=%d\nrelay_journal_actions=%zu\nrelay_document_actions=%zu\n", app.shown, journal_actions,
                document_actions);
    std::printf("relay_clicks_per_s=%.0f\n", clicking_s > 0 ? count / clicking_s : 0.0);
    std::printf("relay_entry_ui_ms_median=%.3f\nrelay_entry_ui_ms_max=%.3f\n", percentile(app.entry_ui_ms, 50),
                percentile(app.entry_ui_ms, 100));
    std::printf("relay_delay_ms_median=%.3f\nrelay_delay_ms_p99=%.3f\n", percentile(delays, 50),
                percentile(delays, 99));
    std::printf("relay_longest_ui_block_ms=%.3f\nrelay_longest_ui_event_ms=%.3f\n", longest_gap_ms,
                app.longest_event_ms);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    process_clock.start();
    if (argc >= 2 && std::strcmp(argv[1], "startup") == 0) return bench_startup(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "relay") == 0) return bench_relay(argc, argv, std::atoi(argv[2]));
    QApplication app(argc, argv);
    apply_theme(app);
    if (argc == 4 && std::strcmp(argv[1], "list") == 0) return bench_list(std::atoi(argv[2]), argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "highlight") == 0) return bench_highlight(std::atoi(argv[2]));
    std::fprintf(stderr, "usage: ombrix_window_bench list N DIR | highlight N | startup | relay N\n");
    return 2;
}
