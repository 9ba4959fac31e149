// Robot Framework's own parse of a script (robot --dryrun) in a temporary
// directory, with a time limit, through the first Python that has it.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "generator/robot_formatter.h"
#include "generator/script_imports.h"
#include "utils/diagnostics.h"
#include "utils/text.h"
#include "utils/utf8.h"

namespace ombrix {
namespace {

const char* NOT_FOUND = "Warning: Robot Framework not found in PATH, skipping dryrun validation";

struct Attempt {
    enum class Outcome { NotFound, TimedOut, Finished } outcome = Outcome::NotFound;
    int exit_code = 0;
    std::string output;  // standard output, a line feed, standard error
    std::string error_output;
};

Attempt run(const QString& program, QStringList arguments, const QString& directory, const QString& script_path,
            int timeout_ms) {
    Attempt attempt;
    if (QStandardPaths::findExecutable(program).isEmpty()) return attempt;
    arguments << "-m"
              << "robot"
              << "--dryrun"
              << "--outputdir" << directory << script_path;
    QProcess process;
    process.setWorkingDirectory(directory);
    process.start(program, arguments);  // no shell
    if (!process.waitForStarted(timeout_ms)) return attempt;
    if (!process.waitForFinished(timeout_ms)) {
        process.kill();
        process.waitForFinished(2000);
        attempt.outcome = Attempt::Outcome::TimedOut;
        return attempt;
    }
    attempt.outcome = Attempt::Outcome::Finished;
    attempt.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    const std::string out = QString::fromLocal8Bit(process.readAllStandardOutput()).toStdString();
    attempt.error_output = QString::fromLocal8Bit(process.readAllStandardError()).toStdString();
    attempt.output = out + "\n" + attempt.error_output;
    return attempt;
}

// The trimmed non-empty lines of `text` that hold one of `markers`.
std::vector<std::string> lines_with(const std::string& text, std::initializer_list<std::string_view> markers) {
    std::vector<std::string> found;
    for (const std::string_view raw : split_lines(text)) {
        const std::string_view line = utf8_trim(raw);
        for (const auto marker : markers) {
            if (!line.empty() && line.find(marker) != std::string_view::npos) {
                found.emplace_back(line);
                break;
            }
        }
    }
    return found;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += (out.empty() ? "" : "\n") + line;
    return out;
}

}  // namespace

DryRunResult validate_with_dryrun(std::string_view script, const DryRunOptions& options) {
    // A dry run imports the script's libraries and evaluates its inline
    // Python: a script that uses anything but what generated scripts use
    // is not loaded at all.
    if (const auto unsafe = unsafe_uses(script); !unsafe.empty())
        return {false, "Dryrun not run: the script " + describe_unsafe_uses(unsafe)};
    QTemporaryDir directory(QDir::tempPath() + "/rf_dryrun_XXXXXX");  // removed with everything in it
    if (!directory.isValid()) {
        const std::string error = directory.errorString().toStdString();
        diagnostic_line("Dryrun validation failed unexpectedly: " + error);
        return {true, "Warning: Dryrun validation could not run: " + error};
    }
    const QString path = directory.filePath("test_script.robot");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(script.data(), static_cast<qint64>(script.size())) != static_cast<qint64>(script.size())) {
        const std::string error = file.errorString().toStdString();
        diagnostic_line("Dryrun validation failed unexpectedly: " + error);
        return {true, "Warning: Dryrun validation could not run: " + error};
    }
    file.close();

    // "py -3.11" is the Windows launcher; "python3" is what many Linux
    // systems have instead of "python". An interpreter without the robot
    // module counts as not found, and the next one is tried.
    const std::pair<QString, QStringList> interpreters[] = {{"py", {"-3.11"}}, {"python", {}}, {"python3", {}}};
    for (const auto& [program, arguments] : interpreters) {
        const Attempt attempt = run(program, arguments, directory.path(), path, options.timeout_ms);
        if (attempt.outcome == Attempt::Outcome::NotFound) continue;
        if (attempt.outcome == Attempt::Outcome::TimedOut)
            return {false, "Dryrun validation timed out after 10 seconds"};
        if (attempt.exit_code != 0 && attempt.output.find("No module named robot") != std::string::npos) continue;
        if (attempt.exit_code == 0) {
            // Import and syntax errors are printed as "[ ERROR ]" lines while
            // the dry run still exits 0.
            const auto errors = lines_with(attempt.error_output, {"[ ERROR ]"});
            if (errors.empty()) return {true, "Dryrun validation passed"};
            return {false, "Dryrun errors:\n" + joined(errors)};
        }
        const auto errors = lines_with(attempt.output, {"[ ERROR ]", "[ FAIL ]", "Error in file", "Error in"});
        if (!errors.empty()) return {false, "Dryrun errors:\n" + joined(errors)};
        return {false, "Dryrun failed (exit code " + std::to_string(attempt.exit_code) + "):\n" +
                           std::string(utf8_trim(attempt.output))};
    }
    return {true, NOT_FOUND};
}

}  // namespace ombrix
