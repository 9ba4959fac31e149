// Capture benchmarks on a live X display (run by scripts/bench.sh under
// Xvfb with openbox, the accessibility bus and a zenity dialog):
//   clicks   injected with XTEST, timed from the injection to the delivered
//            click action (600 x 400 cut-out grabbed, JPEG-encoded, written)
//   monitor  a whole-monitor capture (grab, Lanczos to 800 wide, JPEG, write)
//   inspect  the element under a point through AT-SPI (as a click's
//            inspection does it, the locators' checks left out)
//   locate   the checks of the locators of the element under a point, on
//            their own: candidates searched for in its window
//   elements clicks injected with XTEST at a point, timed from the
//            injection to the click's element (locators checked) reaching
//            the action: the bound the user waits for at a stop
//   load     1,000 key and click events sent by xdotool as fast as it can;
//            every one must arrive, in order per device
// Usage: ombrix_capture_bench clicks N DIR | monitor N DIR | inspect N X Y | locate N X Y |
//        elements N X Y DIR | load DIR

#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/capture_backend.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_input.h"
#include "recorder/element_probe.h"
#include "recorder/input_listener.h"
#include "recorder/locators.h"
#include "utils/diagnostics.h"

using namespace ombrix;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

void report(const char* name, const std::vector<double>& values) {
    std::printf("%s median_ms=%.3f p99_ms=%.3f n=%zu\n", name, percentile(values, 0.5), percentile(values, 0.99),
                values.size());
}

// Collects delivered actions and lets the caller wait for a count.
struct Sink {
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<ActionPtr> actions;
    void add(const ActionPtr& action) {
        {
            std::lock_guard guard(lock);
            actions.push_back(action);
        }
        arrived.notify_all();
    }
    bool wait_for(std::size_t count, std::chrono::seconds limit) {
        std::unique_lock guard(lock);
        return arrived.wait_for(guard, limit, [&] { return actions.size() >= count; });
    }
};

int bench_clicks(int count, const std::string& dir) {
    auto backend = make_capture_backend();
    ScreenshotCapture capture(*backend->screen, dir);
    Sink sink;
    InputListener listener(
        *backend, capture, [&](const ActionPtr& a) { sink.add(a); }, [] { return std::vector<WindowHandle>{}; });
    listener.start();
    auto display = x11::open_display();
    std::vector<double> latencies;
    for (int i = 0; i < count; ++i) {
        // On the bare desktop, away from the dialog.
        XTestFakeMotionEvent(display.get(), -1, 100 + (i % 50) * 4, 100 + (i % 20) * 4, 0);
        XSync(display.get(), False);
        const auto start = Clock::now();
        XTestFakeButtonEvent(display.get(), 1, True, 0);
        XTestFakeButtonEvent(display.get(), 1, False, 0);
        XFlush(display.get());
        if (!sink.wait_for(static_cast<std::size_t>(i + 1), std::chrono::seconds(10))) {
            std::fprintf(stderr, "click %d never arrived\n", i);
            return 1;
        }
        latencies.push_back(ms_since(start));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    listener.stop();
    listener.wait_for_inspections(std::chrono::seconds(5));
    report("click_to_action", latencies);
    std::printf("record_callback_max_ms=%.4f\n",
                std::chrono::duration<double, std::milli>(x11::longest_record_callback()).count());
    return 0;
}

int bench_elements(int count, int x, int y, const std::string& dir) {
    auto backend = make_capture_backend();
    ScreenshotCapture capture(*backend->screen, dir);
    Sink clicks;
    Sink elements;
    ListenerOptions options;
    options.on_update = [&](const ActionPtr& a) {
        if (a->element()) elements.add(a);
    };
    InputListener listener(
        *backend, capture, [&](const ActionPtr& a) { clicks.add(a); }, [] { return std::vector<WindowHandle>{}; }, {},
        options);
    // Inspections that could not start within the locators' bound.
    std::atomic<int> late{0};
    set_diagnostic_sink([&late](std::string_view line) {
        if (line.find("past the locators' bound") != std::string_view::npos) ++late;
    });
    listener.start();
    auto display = x11::open_display();
    std::vector<double> latencies;
    for (int i = 0; i < count; ++i) {
        XTestFakeMotionEvent(display.get(), -1, x, y, 0);
        XSync(display.get(), False);
        const auto start = Clock::now();
        XTestFakeButtonEvent(display.get(), 1, True, 0);
        XTestFakeButtonEvent(display.get(), 1, False, 0);
        XFlush(display.get());
        if (!elements.wait_for(static_cast<std::size_t>(i + 1), std::chrono::seconds(30))) {
            std::fprintf(stderr, "the element of click %d never arrived\n", i);
            return 1;
        }
        latencies.push_back(ms_since(start));
    }
    listener.stop();
    listener.wait_for_inspections(std::chrono::seconds(5));
    set_diagnostic_sink({});
    std::printf("click_to_element median_ms=%.3f p99_ms=%.3f n=%zu started_late=%d\n", percentile(latencies, 0.5),
                percentile(latencies, 0.99), latencies.size(), late.load());
    return 0;
}

int bench_monitor(int count, const std::string& dir) {
    auto backend = make_capture_backend();
    ScreenshotCapture capture(*backend->screen, dir);
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        capture.capture();
        times.push_back(ms_since(start));
    }
    report("whole_monitor", times);
    return 0;
}

int bench_inspect(int count, int x, int y) {
    auto backend = make_capture_backend();
    ElementInspector inspector(*backend->accessibility);
    inspector.set_locators(false);
    std::vector<double> times;
    std::string name;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        const auto info = inspector.inspect_at(x, y);
        times.push_back(ms_since(start));
        if (!info) {
            std::fprintf(stderr, "no element at %d,%d\n", x, y);
            return 1;
        }
        name = info->control_type + " \"" + info->name + "\"";
    }
    report(("inspect " + name).c_str(), times);
    return 0;
}

int bench_locate(int count, int x, int y) {
    auto backend = make_capture_backend();
    Accessibility& accessibility = *backend->accessibility;
    ElementInspector inspector(accessibility);
    inspector.set_locators(false);
    const auto info = inspector.inspect_at(x, y);
    if (!info) {
        std::fprintf(stderr, "no element at %d,%d\n", x, y);
        return 1;
    }
    std::vector<double> times;
    LocatorResult last;
    for (int i = 0; i < count; ++i) {
        const auto element = accessibility.element_from_point(x, y, 0);
        if (!element) return 1;
        const auto start = Clock::now();
        last = find_locators(accessibility, *element, *info, {});
        times.push_back(ms_since(start));
    }
    report(("locate " + info->control_type + " \"" + info->name + "\"").c_str(), times);
    for (const auto& candidate : last.candidates)
        std::printf("  %s matches=%s\n", candidate.locator.c_str(),
                    candidate.matches ? std::to_string(*candidate.matches).c_str() : "null");
    if (!last.note.empty()) std::printf("  note: %s\n", last.note.c_str());
    std::printf("  searches=%d\n", last.searches);
    return 0;
}

int bench_load(const std::string& dir) {
    auto backend = make_capture_backend();
    ScreenshotCapture capture(*backend->screen, dir);
    Sink sink;
    InputListener listener(
        *backend, capture, [&](const ActionPtr& a) { sink.add(a); }, [] { return std::vector<WindowHandle>{}; });
    listener.start();
    // 500 special keys (each its own action) and 500 clicks at distinct
    // points, interleaved in one xdotool run.
    const char* keys[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "Home", "End", "Prior", "Next"};
    const char* names[] = {"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "home", "end", "pageup", "pagedown"};
    std::string command = "xdotool";
    std::vector<std::string> expected_keys;
    std::vector<int> expected_x;
    for (int i = 0; i < 500; ++i) {
        const int k = i % 13;
        command += std::string(" key --delay 0 ") + keys[k];
        expected_keys.push_back(names[k]);
        const int x = 20 + i * 3;
        command += " mousemove " + std::to_string(x) + " 40 click 1";
        expected_x.push_back(x);
    }
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "xdotool failed\n");
        return 1;
    }
    const double sent_ms = ms_since(start);
    const bool all = sink.wait_for(1000, std::chrono::seconds(300));
    const double delivered_ms = ms_since(start);
    listener.stop();
    listener.wait_for_inspections(std::chrono::seconds(10));
    std::vector<std::string> got_keys;
    std::vector<int> got_x;
    std::size_t other = 0;
    {
        std::lock_guard guard(sink.lock);
        for (const auto& a : sink.actions) {
            if (a->action_type == ActionType::PRESS_KEYS && a->keys.size() == 1)
                got_keys.push_back(a->keys[0]);
            else if (a->action_type == ActionType::CLICK)
                got_x.push_back(a->x);
            else
                ++other;
        }
    }
    const bool keys_ok = got_keys == expected_keys;
    const bool clicks_ok = got_x == expected_x;
    std::printf("load sent_in_ms=%.0f delivered_in_ms=%.0f keys=%zu/500%s clicks=%zu/500%s other=%zu %s\n", sent_ms,
                delivered_ms, got_keys.size(), keys_ok ? " in order" : " OUT OF ORDER", got_x.size(),
                clicks_ok ? " in order" : " OUT OF ORDER", other, all && keys_ok && clicks_ok ? "PASS" : "FAIL");
    return all && keys_ok && clicks_ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 3 && args[0] == "clicks") return bench_clicks(std::stoi(args[1]), args[2]);
        if (args.size() == 3 && args[0] == "monitor") return bench_monitor(std::stoi(args[1]), args[2]);
        if (args.size() == 4 && args[0] == "inspect")
            return bench_inspect(std::stoi(args[1]), std::stoi(args[2]), std::stoi(args[3]));
        if (args.size() == 4 && args[0] == "locate")
            return bench_locate(std::stoi(args[1]), std::stoi(args[2]), std::stoi(args[3]));
        if (args.size() == 2 && args[0] == "load") return bench_load(args[1]);
        if (args.size() == 5 && args[0] == "elements")
            return bench_elements(std::stoi(args[1]), std::stoi(args[2]), std::stoi(args[3]), args[4]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: ombrix_capture_bench clicks N DIR | monitor N DIR | inspect N X Y | locate N X Y | "
                 "elements N X Y DIR | load DIR\n");
    return 2;
}
