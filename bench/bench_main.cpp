// Benchmarks of the recording document and the image helpers against a
// Python/Pillow baseline run on the same inputs in the same run. Prints, per
// operation, our median time, the baseline's and their ratio.
//
// usage: ombrix_bench [REPEATS]

#include <vips/vips8>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "generator/claude_generator.h"
#include "generator/prompt_templates.h"
#include "generator/robot_formatter.h"
#include "models/recording.h"
#include "utils/image_utils.h"
#include "utils/jpeg_codec.h"
#include "utils/resample.h"

namespace fs = std::filesystem;
using namespace ombrix;

namespace {

// The same recording baseline.py builds: clicks with elements, typed text
// and key chords in turn.
Recording make_recording(int count) {
    Recording r;
    r.name = "Benchmark — 10 mil ações";
    for (int i = 0; i < count; ++i) {
        const double ts = 1700000000.0 + i * 0.25;
        ActionPtr a;
        switch (i % 3) {
            case 0: {
                a = std::make_shared<RecordedAction>(ActionType::CLICK, ts);
                a->x = 100 + i % 800;
                a->y = 200 + i % 600;
                a->rel_x = i % 800;
                a->rel_y = i % 600;
                a->window_rect = WindowRect{100, 200, 900, 800, 800, 600};
                auto el = std::make_shared<ElementInfo>();
                el->name = "Botão " + std::to_string(i);
                el->automation_id = i % 2 ? "btn" + std::to_string(i) : "";
                el->control_type = "ButtonControl";
                el->class_name = "Button";
                el->framework_id = "Win32";
                el->localized_control_type = "botão";
                el->help_text = "Salva o formulário";
                el->patterns = Json{{"invocable", true}};
                el->parent_chain = {{"Cadastro", "", "WindowControl", "#32770", "Win32"}};
                a->set_element(el);
                break;
            }
            case 1:
                a = std::make_shared<RecordedAction>(ActionType::TYPE_TEXT, ts);
                a->text = "João da Silva " + std::to_string(i) + " <joao" + std::to_string(i) + "@exemplo.com.br>";
                break;
            default: a = std::make_shared<RecordedAction>(ActionType::PRESS_KEYS, ts); a->keys = {"ctrl", "shift", "s"};
        }
        a->window_title = "Cadastro de Clientes — Sistema";
        r.add_action(a);
    }
    return r;
}

// A screen-like picture: a desktop gradient, flat windows with title bars,
// lines of glyph-like marks standing for text, and a small photo-like area.
void make_screen(const fs::path& path, int out_width, int out_height) {
    using vips::VImage;
    const int width = 1920;
    const int height = 1080;
    VImage xy = VImage::xyz(width, height);
    VImage x = xy[0];
    VImage y = xy[1];
    VImage desktop =
        VImage::bandjoin({x * 60 / width + 20, y * 80 / height + 40, (x + y) * 90 / (width + height) + 90});
    auto inside = [&](int left, int top, int w, int h) {
        return (x >= left) & (x < left + w) & (y >= top) & (y < top + h);
    };
    std::vector<double> panel = {236, 236, 240};
    std::vector<double> title = {50, 130, 184};
    // Text: 8-pixel glyph cells in 16-pixel lines, inked where a hash of the
    // cell and the pixel says so.
    VImage cell = (x / 8) * 31 + (y / 16) * 17;
    VImage glyph =
        ((cell * 7 + (x % 8) * 3 + (y % 16) * 5) % 11 < 4) & ((y % 16) > 3) & ((y % 16) < 13) & ((cell % 9) != 0);
    VImage ink = VImage::bandjoin({glyph.ifthenelse(20, 236), glyph.ifthenelse(20, 236), glyph.ifthenelse(30, 240)});
    VImage screen = desktop;
    const int windows[][4] = {{60, 40, 900, 700}, {700, 300, 1000, 650}, {1300, 100, 560, 420}};
    for (const auto& w : windows) {
        screen = inside(w[0], w[1], w[2], w[3]).ifthenelse(panel, screen);
        screen = inside(w[0] + 20, w[1] + 50, w[2] - 40, w[3] - 70).ifthenelse(ink, screen);
        screen = inside(w[0], w[1], w[2], 32).ifthenelse(title, screen);
    }
    VImage noise =
        VImage::gaussnoise(320, 240, VImage::option()->set("sigma", 50.0)->set("mean", 128.0)).gaussblur(1.5);
    VImage photo = VImage::bandjoin({noise, noise.rot180(), noise.fliphor()}).embed(1400, 600, width, height);
    screen = inside(1400, 600, 320, 240).ifthenelse(photo, screen);
    if (out_width != width || out_height != height)
        screen = screen.resize(static_cast<double>(out_width) / width,
                               VImage::option()->set("vscale", static_cast<double>(out_height) / height));
    screen = screen.cast(VIPS_FORMAT_UCHAR).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    screen.write_to_file(path.string().c_str());
}

double median_ms(int repeats, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

std::string run_baseline(const fs::path& dir, int repeats) {
    // The inputs are made by this program in its own temporary directory.
    const std::string command =
        "/usr/bin/python3 '" OMBRIX_BASELINE_SCRIPT "' '" + dir.string() + "' " + std::to_string(repeats);
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // The machines this runs on are shared and their speed drifts, so ours
    // and the baseline run in alternating rounds; each round gives a ratio
    // and the median round ratio is reported.
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const fs::path dir = fs::temp_directory_path() / ("ombrix-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);

    const Recording recording = make_recording(10000);
    const std::string document = recording.to_json();
    std::ofstream(dir / "document.json", std::ios::binary) << document;
    try {
        (void)load_image("/nonexistent");  // starts the image library
    } catch (const ImageError&) {
    }
    make_screen(dir / "shot.jpg", 1920, 1080);
    make_screen(dir / "shot.png", 1920, 1080);
    make_screen(dir / "thumb.jpg", 600, 400);

    // A generation request: 1,000 actions whose screenshots are 15 files.
    Recording request_recording = make_recording(1000);
    Json request_paths = Json::array();
    {
        int i = 0;
        for (const auto& action : request_recording.actions()) {
            const fs::path shot = dir / ("request-" + std::to_string(i++ % 15) + ".jpg");
            if (!fs::exists(shot)) fs::copy_file(dir / "shot.jpg", shot);
            action->screenshot_path = shot.string();
            request_paths.push_back(action->screenshot_path);
        }
    }
    std::ofstream(dir / "request_document.json", std::ios::binary) << request_recording.to_json();
    std::ofstream(dir / "request_paths.json", std::ios::binary) << request_paths.dump();
    std::ofstream(dir / "system_prompt.md", std::ios::binary) << SYSTEM_PROMPT;

    struct Row {
        const char* key;
        const char* label;
        std::function<void()> work;
        std::vector<double> ours, theirs, ratios;
    };
    std::vector<Row> rows = {
        {"write_document", "write document (10,000 actions)", [&] { (void)recording.to_json(); }, {}, {}, {}},
        {"read_document", "read document (10,000 actions)", [&] { (void)recording_from_json(document); }, {}, {}, {}},
        {"compress_jpeg",
         "compress + base64, 1920x1080 JPEG",
         [&] { (void)screenshot_to_base64(dir / "shot.jpg"); },
         {},
         {},
         {}},
        {"compress_png",
         "compress + base64, 1920x1080 PNG",
         [&] { (void)screenshot_to_base64(dir / "shot.png"); },
         {},
         {},
         {}},
        {"thumbnail",
         "thumbnail 600x400 JPEG -> 80x56",
         [&] { (void)create_thumbnail(dir / "thumb.jpg", 80, 56); },
         {},
         {},
         {}},
        {"build_request",
         "request: 1,000 actions, 15 screenshots",
         [&] {
             Json body = Json::object();
             body["model"] = "claude-opus-4-6";
             body["max_tokens"] = 8000;
             body["system"] = std::string(SYSTEM_PROMPT);
             body["messages"] = Json::array(
                 {Json{{"role", "user"},
                       {"content", build_user_message(request_recording, select_screenshots(request_recording))}}});
             (void)body.dump();
         },
         {},
         {},
         {}},
    };

    bool same_document = true;
    for (int round = 0; round < rounds; ++round) {
        for (auto& row : rows) row.ours.push_back(median_ms(repeats, row.work));
        const Json baseline = Json::parse(run_baseline(dir, repeats), nullptr, false);
        if (!baseline.is_object()) {
            std::cerr << "baseline did not run (needs /usr/bin/python3 with python3-pil)\n";
            fs::remove_all(dir);
            return 1;
        }
        same_document = same_document && baseline.value("same_document", false);
        for (auto& row : rows) {
            row.theirs.push_back(baseline.value(row.key, 0.0));
            row.ratios.push_back(row.theirs.back() / row.ours.back());
        }
    }
    // The floor of compress + base64: libjpeg-turbo's own encoding of the
    // 800-pixel copy that both the JPEG and the PNG become.
    const Image copy = resize_lanczos3(load_image(dir / "shot.png"), 800, 450);
    const double encode_ms = median_ms(repeats, [&] { (void)encode_jpeg(copy, 70); });
    if (std::getenv("OMBRIX_BENCH_KEEP"))
        std::cerr << "inputs kept in " << dir << "\n";
    else
        fs::remove_all(dir);

    std::printf("%d rounds of %d runs; medians\n", rounds, repeats);
    std::printf("%-38s %10s %12s %8s %17s\n", "operation", "ours ms", "baseline ms", "ratio", "rounds' ratios");
    for (const auto& row : rows) {
        const auto [low, high] = std::minmax_element(row.ratios.begin(), row.ratios.end());
        std::printf("%-38s %10.2f %12.2f %7.1fx %8.1fx-%.1fx\n", row.label, median(row.ours), median(row.theirs),
                    median(row.ratios), *low, *high);
    }

    const auto ours_of = [&](const char* key) {
        for (const auto& row : rows)
            if (std::string_view(row.key) == key) return median(row.ours);
        return 0.0;
    };
    std::printf("%-38s %10.2f   (JPEG's compress is %.1fx it, PNG's %.1fx)\n",
                "floor: JPEG encoding of the 800x450 copy", encode_ms, ours_of("compress_jpeg") / encode_ms,
                ours_of("compress_png") / encode_ms);

    // The script check on one line of 10,000 and of 40,000 variable
    // references: 4x the input should take about 4x the time (16x would be
    // quadratic).
    const auto reference_line = [](int count) {
        std::string script = "*** Tasks ***\nT\n    Log Many";
        for (int i = 0; i < count; ++i) script += "    ${V" + std::to_string(i) + "}";
        return script + "\n";
    };
    const std::string small = reference_line(10'000), large = reference_line(40'000);
    std::vector<double> scaling;
    for (int round = 0; round < rounds; ++round) {
        const double small_ms = median_ms(repeats, [&] { (void)validate_script(small); });
        const double large_ms = median_ms(repeats, [&] { (void)validate_script(large); });
        scaling.push_back(large_ms / small_ms);
    }
    std::printf("%-38s %37.1fx (linear: about 4x)\n", "check 40,000 vs 10,000 refs on a line", median(scaling));

    if (!same_document) {
        std::cerr << "warning: the baseline wrote a different document; the write ratio compares unequal work\n";
        return 1;
    }
    return 0;
}
