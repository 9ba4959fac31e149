// The script check against Robot Framework's own dry run of the same
// script, measured in the same run: a one-shot check (an interpreter per
// check, as `check --dryrun` does), a warm check (the window's), the old
// check's two interpreters (a token reading and a dry run, no bytecode),
// templates of 5,000 and 20,000 rows, and the refusal of scripts too large
// to read. Needs Robot Framework on PYTHONPATH (scripts/bench.sh sets it).
// Usage: ombrix_check_bench [REPEATS]

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "generator/robot_formatter.h"
#include "generator/script_checker.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median_ms(int repeats, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(ms_since(start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A generated script of about 100 lines: settings, variables, and tasks of
// the checkpoint pattern calling RPA.Desktop and RPA.Windows.
std::string hundred_lines() {
    std::string script =
        "*** Settings ***\nDocumentation     Automacao de teste.\nLibrary           RPA.Desktop\n"
        "Library           RPA.Windows\n"
        "Library           ../../python/checkpoint_library.py    completed_steps=${COMPLETED_STEPS}\n\n"
        "*** Variables ***\n${COMPLETED_STEPS}    ${EMPTY}\n${SCREENSHOT_DIR}     ${TEMPDIR}\n\n*** Tasks ***\n";
    for (int task = 1; script.size() < 4000 || task <= 9; ++task) {
        const std::string id = "passo_" + std::to_string(task);
        script += "Passo " + std::to_string(task) + "\n    ${skip}=    Should Skip    " + id +
                  "\n    IF    ${skip}\n        Pass Execution    Step " + id +
                  " already completed\n    END\n    RPA.Windows.Control Window    name:Bloco de Notas\n"
                  "    RPA.Windows.Click    name:Arquivo\n    RPA.Desktop.Type Text    Maria da Silva\n"
                  "    RPA.Desktop.Press Keys    ctrl    s\n    RPA.Desktop.Take Screenshot    ${SCREENSHOT_DIR}/" +
                  id + ".png\n\n";
        if (task == 9) break;
    }
    return script;
}

std::string template_rows(int rows) {
    std::string script = "*** Tasks ***\nT\n    [Template]    Log\n";
    for (int i = 0; i < rows; ++i) script += "    linha " + std::to_string(i) + "\n";
    return script;
}

// A plain `python3 -B -m robot --dryrun` of the script in `folder`, as the
// platform would run it (the checkpoint library beside it).
void plain_dry_run(const fs::path& folder) {
    const std::string command = "cd '" + folder.string() +
                                "' && python3 -B -m robot --dryrun --output NONE --report NONE --log NONE "
                                "automations/script/test_script.robot > /dev/null 2>&1";
    [[maybe_unused]] const int status = std::system(command.c_str());
}

// What the old check started for every script: Robot Framework's token
// reading in one interpreter, then its dry run in another, both without
// bytecode.
void old_check(const fs::path& folder) {
    const std::string command =
        "cd '" + folder.string() +
        "' && python3 -B -c 'import sys; from robot.api import get_tokens; "
        "[t for t in get_tokens(sys.argv[1], data_only=True)]' automations/script/test_script.robot > /dev/null 2>&1";
    [[maybe_unused]] const int status = std::system(command.c_str());
    plain_dry_run(folder);
}

long children_peak_kb() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    using ombrix::DryRunOutcome;
    const std::string script = hundred_lines();

    // First, while no other child has been waited for: the checker's peak
    // memory on a script of just under 1 MiB.
    std::string large = template_rows(1);
    while (large.size() < 1000 * 1000) large += "    linha de um modelo de teste comprido\n";
    const auto large_start = Clock::now();
    const auto large_result = ombrix::validate_with_dryrun(large);
    const double large_ms = ms_since(large_start);
    const long large_peak = children_peak_kb();

    const fs::path folder = fs::temp_directory_path() / "ombrix-check-bench";
    fs::remove_all(folder);
    fs::create_directories(folder / "automations" / "script");
    fs::create_directories(folder / "python");
    std::ofstream(folder / "automations" / "script" / "test_script.robot") << script;
    std::ofstream(folder / "python" / "checkpoint_library.py")
        << "class checkpoint_library:\n    def __init__(self, completed_steps=''):\n        pass\n"
           "    def should_skip(self, step_id):\n        return False\n";

    const auto first = ombrix::validate_with_dryrun(script);  // bytecode and keyword lists made once
    if (first.outcome != DryRunOutcome::Passed) {
        std::fprintf(stderr, "the 100-line script did not pass the check: %s\n", first.message.c_str());
        return 1;
    }
    std::printf("script check, %d lines, median of %d\n",
                static_cast<int>(std::count(script.begin(), script.end(), '\n')), repeats);
    const double baseline = median_ms(repeats, [&] { plain_dry_run(folder); });
    const double old = median_ms(repeats, [&] { old_check(folder); });
    const double one_shot = median_ms(repeats, [&] { ombrix::validate_with_dryrun(script); });
    ombrix::WarmScriptChecker checker;
    checker.start();
    checker.check(script);
    const double warm = median_ms(repeats * 3, [&] { checker.check(script); });
    std::printf("%-44s %9s %10s\n", "", "ms", "vs robot");
    std::printf("%-44s %9.1f %9.2fx\n", "python3 -m robot --dryrun (baseline)", baseline, 1.0);
    std::printf("%-44s %9.1f %9.2fx\n", "old check: token reading + dry run", old, baseline / old);
    std::printf("%-44s %9.1f %9.2fx   goal <= 300 ms\n", "check, one interpreter per check", one_shot,
                baseline / one_shot);
    std::printf("%-44s %9.1f %9.2fx   goal <= 50 ms\n", "check, warm interpreter", warm, baseline / warm);

    const std::string small = template_rows(5000), big = template_rows(20000);
    checker.check(small);
    const double small_ms = median_ms(repeats, [&] { checker.check(small); });
    const double big_ms = median_ms(repeats, [&] { checker.check(big); });
    std::printf(
        "template of 5,000 rows (%zu KB): %.0f ms; 20,000 rows (%zu KB): %.0f ms; ratio %.2f (linear: 4, "
        "goal <= 4.5)\n",
        small.size() / 1024, small_ms, big.size() / 1024, big_ms, big_ms / small_ms);
    std::printf("a script of %zu KB, one interpreter: %.0f ms, the checker's peak memory %ld MB (goal < 200), %s\n",
                large.size() / 1024, large_ms, large_peak / 1024,
                large_result.outcome == DryRunOutcome::Passed ? "passed" : large_result.message.c_str());

    for (const std::size_t size : {std::size_t{3} * 1000 * 1000, std::size_t{60} * 1024 * 1024}) {
        const std::string huge = size < 10'000'000 ? [] {
            std::string text = template_rows(1);
            while (text.size() < 3'000'000) text += "    linha\n";
            return text;
        }()
                                                   : std::string(size, ' ');
        const auto start = Clock::now();
        const auto result = checker.check(huge);
        std::printf("a script of %zu bytes: refused in %.2f ms (%s)\n", huge.size(), ms_since(start),
                    result.outcome == DryRunOutcome::Refused ? "refused" : "NOT refused");
    }
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    std::printf("this process's peak memory: %ld MB\n", self.ru_maxrss / 1024);
    fs::remove_all(folder);
    return 0;
}
