// Robot Framework's own parse of a script (robot --dryrun) in a private
// temporary folder, with a time limit, through the first Python that has
// it. The script is untrusted: Robot Framework first reads it without
// running it (robot_guard.py tokens), the recorder decides on that reading
// whether it may be dry-run, and the dry run itself runs under the guard.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <functional>
#include <memory>

#include "generator/robot_cells.h"
#include "generator/robot_formatter.h"
#include "generator/script_imports.h"
#include "generator/script_tokens.h"
#include "platform/paths.h"
#include "utils/diagnostics.h"
#include "utils/text.h"
#include "utils/utf8.h"

namespace ombrix {

extern const std::string_view ROBOT_GUARD;

namespace {

const char* NOT_FOUND = "Warning: Robot Framework not found in PATH, skipping dryrun validation";

// Where the script goes, so that its "../../python/checkpoint_library.py"
// lands on the stand-in below.
const char* SCRIPT_FOLDER = "automations/script";
const char* SCRIPT_NAME = "test_script.robot";

// The platform's checkpoint library as far as a dry run sees it: imported
// with the completed steps, and Should Skip taking a step id.
const char* CHECKPOINT_STAND_IN = R"(# Stand-in for the automation platform's checkpoint library, written for a dry run.


class checkpoint_library:
    ROBOT_LIBRARY_SCOPE = "GLOBAL"

    def __init__(self, completed_steps=""):
        self._completed = {s.strip() for s in str(completed_steps or "").split(",") if s.strip()}

    def should_skip(self, step_id):
        return str(step_id) in self._completed
)";

struct Attempt {
    enum class Outcome { NotFound, TimedOut, Finished, Stopped } outcome = Outcome::NotFound;
    int exit_code = 0;
    std::string standard_output;
    std::string output;  // standard output, a line feed, standard error
    std::string error_output;
};

// Exit codes of the guard: the interpreter has no Robot Framework; the
// guard could not wrap Robot Framework's importers.
constexpr int NO_ROBOT = 3;
constexpr int NO_GUARD = 4;

// What a child's standard error is kept of while its output is read line by
// line.
constexpr qsizetype ERROR_OUTPUT_CAP = 64 * 1024;

// Files and folders the child must never read: the program's settings
// folder and the credential store's files. (Any file named .env is refused
// by the guard wherever it is.)
QString secret_paths() {
    QStringList paths{QString::fromStdString(path_utf8(user_settings_directory()))};
#ifdef Q_OS_WIN
    for (const char* name : {"APPDATA", "LOCALAPPDATA"}) {
        const QString folder = qEnvironmentVariable(name);
        if (!folder.isEmpty()) paths << folder + "/Microsoft/Credentials" << folder + "/Microsoft/Protect";
    }
#else
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty()) paths << data + "/keyrings";
#endif
    return paths.join(QDir::listSeparator());
}

// What the child may see of this process's environment: enough for an
// interpreter (and a launcher or version shim) to start and find its own
// packages, none of the program's settings or secrets, no ROBOT_OPTIONS.
// The user's PYTHONPATH (where Robot Framework may be) reaches the guard
// under a name of its own, because the interpreter runs with -E; so do the
// libraries scripts may import and the files the guard keeps closed.
QProcessEnvironment child_environment(const QString& directory) {
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment environment;
    for (const char* name : {"PATH", "HOME", "USERPROFILE", "APPDATA", "LOCALAPPDATA", "SYSTEMROOT", "SYSTEMDRIVE",
                             "WINDIR", "PATHEXT", "LANG", "LC_ALL", "LC_CTYPE", "PYENV_VERSION"}) {
        if (system.contains(name)) environment.insert(name, system.value(name));
    }
    for (const char* name : {"TMPDIR", "TEMP", "TMP"}) environment.insert(name, QDir::toNativeSeparators(directory));
    if (system.contains("PYTHONPATH")) environment.insert("OMBRIX_ROBOT_PYTHONPATH", system.value("PYTHONPATH"));
    QStringList allowed;
    for (const std::string_view library : allowed_libraries())
        allowed << QString::fromUtf8(library.data(), static_cast<qsizetype>(library.size()));
    environment.insert("OMBRIX_ALLOWED_LIBRARIES", allowed.join(':'));
    const std::string_view argument = checkpoint_argument();
    environment.insert("OMBRIX_CHECKPOINT_ARGUMENT",
                       QString::fromUtf8(argument.data(), static_cast<qsizetype>(argument.size())));
    environment.insert("OMBRIX_SECRET_PATHS", secret_paths());
    return environment;
}

// Runs the child to its end or its time limit. With `on_line`, standard
// output is handed over a line at a time as it comes and not kept, and the
// child is stopped as soon as `on_line` says it has heard enough; standard
// error is then kept up to ERROR_OUTPUT_CAP.
Attempt run(const QString& program, const QStringList& arguments, const QString& directory, int timeout_ms,
            const std::function<bool(std::string_view)>& on_line = {}) {
    Attempt attempt;
    QProcess process;
    process.setWorkingDirectory(directory);
    process.setProcessEnvironment(child_environment(directory));
    process.start(program, arguments);  // no shell
    if (!process.waitForStarted(timeout_ms)) return attempt;
    const auto stop = [&process] {
        process.kill();
        process.waitForFinished(2000);
    };
    if (on_line) {
        const QDeadlineTimer deadline(timeout_ms);
        QByteArray errors;
        const auto keep_errors = [&] {
            const QByteArray more = process.readAllStandardError();
            errors += more.left(std::max<qsizetype>(0, ERROR_OUTPUT_CAP - errors.size()));
        };
        // Whether `on_line` wants more.
        const auto hand_over = [&](bool ended) {
            while (process.canReadLine() || (ended && process.bytesAvailable() > 0)) {
                const QByteArray line = process.readLine();
                if (!on_line(std::string_view(line.constData(), static_cast<std::size_t>(line.size())))) return false;
            }
            return true;
        };
        bool wants_more = true;
        for (;;) {
            keep_errors();
            wants_more = hand_over(false);
            if (!wants_more || process.state() == QProcess::NotRunning) break;
            if (deadline.hasExpired()) {
                stop();
                attempt.outcome = Attempt::Outcome::TimedOut;
                return attempt;
            }
            // Also returns when the child ends.
            process.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        }
        if (wants_more) {
            process.waitForFinished(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
            keep_errors();
            wants_more = hand_over(true);
        }
        if (!wants_more) stop();
        attempt.outcome = wants_more ? Attempt::Outcome::Finished : Attempt::Outcome::Stopped;
        attempt.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        attempt.error_output = QString::fromLocal8Bit(errors).toStdString();
        attempt.output = "\n" + attempt.error_output;
        return attempt;
    }
    if (!process.waitForFinished(timeout_ms)) {
        stop();
        attempt.outcome = Attempt::Outcome::TimedOut;
        return attempt;
    }
    attempt.outcome = Attempt::Outcome::Finished;
    attempt.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    attempt.standard_output = QString::fromLocal8Bit(process.readAllStandardOutput()).toStdString();
    attempt.error_output = QString::fromLocal8Bit(process.readAllStandardError()).toStdString();
    attempt.output = attempt.standard_output + "\n" + attempt.error_output;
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

// A message on one line: its trimmed non-empty lines joined by spaces.
std::string one_line(std::string_view text) {
    std::string out;
    for (const std::string_view raw : split_lines(text)) {
        const std::string_view line = utf8_trim(raw);
        if (!line.empty()) out += (out.empty() ? "" : " ") + std::string(line);
    }
    return out;
}

// --- output.xml --------------------------------------------------------

struct Element {
    QString name;
    QXmlStreamAttributes attributes;
    QString status;  // of its <status>
    QString status_text;
    QString message;                                 // text of its <msg level="FAIL">, or of <errors>' <msg>
    QString level;                                   // of a <msg>
    std::vector<QString> values;                     // text of <value> children (RETURN and the like)
    std::vector<std::unique_ptr<Element>> children;  // body elements, in order
    Element* parent = nullptr;
};

std::unique_ptr<Element> read_output_xml(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    QXmlStreamReader xml(&file);
    auto root = std::make_unique<Element>();
    Element* current = root.get();
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QString name = xml.name().toString();
            if (name == "status") {
                current->status = xml.attributes().value("status").toString();
                current->status_text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                continue;
            }
            if (name == "value") {
                current->values.push_back(xml.readElementText(QXmlStreamReader::IncludeChildElements));
                continue;
            }
            if (name == "arg" || name == "var" || name == "doc" || name == "tag" || name == "meta" ||
                name == "timeout") {
                xml.skipCurrentElement();
                continue;
            }
            auto child = std::make_unique<Element>();
            child->name = name;
            child->attributes = xml.attributes();
            child->parent = current;
            if (name == "msg") {
                child->level = xml.attributes().value("level").toString();
                child->message = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                current->children.push_back(std::move(child));
                continue;
            }
            Element* raw = child.get();
            current->children.push_back(std::move(child));
            current = raw;
        } else if (token == QXmlStreamReader::EndElement) {
            if (current->parent) current = current->parent;
        }
    }
    if (xml.hasError()) return nullptr;
    return root;
}

// Finds each failing step of a task in the task's rows, walking the task's
// elements and rows in the same order.
class FailureLocator {
public:
    FailureLocator(std::string_view script, std::vector<std::string>& errors)
        : _rows(robot_rows(script)), _errors(errors) {}

    void suite(const Element& node) {
        const std::size_t before = _errors.size();
        for (const auto& child : node.children) {
            if (child->name == "suite") suite(*child);
            if (child->name == "test") test(*child);
        }
        if (_errors.size() == before && node.status == "FAIL" && !node.status_text.isEmpty())
            _errors.push_back(one_line(node.status_text.toStdString()));
    }

private:
    void test(const Element& test) {
        _task = test.attributes.value("name").toString().toStdString();
        const int line = test.attributes.value("line").toInt();
        // The task's rows: from its name row to the next row that is not indented.
        _cursor = _end = _rows.size();
        for (std::size_t i = 0; i < _rows.size(); ++i) {
            if (_rows[i].line != line) continue;
            _cursor = i + 1;
            _end = _cursor;
            while (_end < _rows.size() && _rows[_end].indented && _rows[_end].section == _rows[i].section) ++_end;
            break;
        }
        const std::size_t before = _errors.size();
        body(test);
        if (_errors.size() == before && test.status == "FAIL" && !test.status_text.isEmpty())
            report(line, test.status_text);
    }

    // Reports the failures under `parent`; whether there were any.
    bool body(const Element& parent) {
        bool failed = false;
        for (const auto& child : parent.children) {
            const QString& name = child->name;
            if (name == "msg") continue;
            if (name == "iter" || name == "if" || name == "try") {
                const bool inner = body(*child);
                if (!inner && child->status == "FAIL" && !child->status_text.isEmpty()) report(0, child->status_text);
                failed = failed || inner || child->status == "FAIL";
                continue;
            }
            std::string row_keyword;  // what the element's row starts with, normalized
            if (name == "kw") {
                const QString owner = child->attributes.value("owner").toString();
                const QString keyword = child->attributes.value("name").toString();
                const int line =
                    find_row(normalized(keyword.toStdString()),
                             owner.isEmpty() ? std::string() : normalized((owner + "." + keyword).toStdString()));
                // Keywords run by this one and user keyword bodies lie elsewhere.
                if (child->status == "FAIL" && !child->status_text.isEmpty()) {
                    report(line, child->status_text);
                    failed = true;
                }
                continue;
            }
            if (name == "branch")
                row_keyword = normalized(child->attributes.value("type").toString().toStdString());
            else if (name == "error")
                row_keyword = child->values.empty() ? "" : normalized(child->values.front().toStdString());
            else if (name == "variable")
                row_keyword = "var";
            else
                row_keyword = normalized(name.toStdString());  // for, while, group, return, break, continue
            const int line = row_keyword.empty() ? 0 : find_row(row_keyword, {});
            const bool inner = body(*child);
            if (!inner && child->status == "FAIL" && !child->status_text.isEmpty()) report(line, child->status_text);
            failed = failed || inner || child->status == "FAIL";
        }
        return failed;
    }

    // The line of the next row of the task that calls `keyword` (or
    // `qualified`); 0 when none does. Later searches start after it.
    int find_row(const std::string& keyword, const std::string& qualified) {
        for (std::size_t i = _cursor; i < _end; ++i) {
            const auto& cells = _rows[i].cells;
            std::size_t k = keyword_cell(cells);
            if (k < cells.size() && (normalized(cells[k]) == "[setup]" || normalized(cells[k]) == "[teardown]")) ++k;
            if (k >= cells.size()) continue;
            const std::string cell = normalized(cells[k]);
            if (cell == keyword || (!qualified.empty() && cell == qualified)) {
                _cursor = i + 1;
                return _rows[i].line;
            }
        }
        return 0;
    }

    void report(int line, const QString& message) {
        std::string text = one_line(message.toStdString());
        text =
            (line > 0 ? "Line " + std::to_string(line) + " (task '" + _task + "'): " : "Task '" + _task + "': ") + text;
        if (std::find(_errors.begin(), _errors.end(), text) == _errors.end()) _errors.push_back(std::move(text));
    }

    std::vector<RobotRow> _rows;
    std::vector<std::string>& _errors;
    std::size_t _cursor = 0, _end = 0;
    std::string _task;
};

// "Error in file '…/test_script.robot' on line 5: Library … does not
// exist." as "Line 5: Library … does not exist."; other texts as they are.
std::string without_file(const std::string& text) {
    static const QRegularExpression in_file(R"(^Error in file '.*' on line (\d+): (.*)$)");
    const auto match = in_file.match(QString::fromStdString(text));
    if (!match.hasMatch()) return text;
    return "Line " + match.captured(1).toStdString() + ": " + match.captured(2).toStdString();
}

// An allowed library whose import failed for want of its module.
std::string missing_library(const std::string& text) {
    static const QRegularExpression failed(R"(Importing library '([^']+)' failed: (ModuleNotFoundError|ImportError))");
    const auto match = failed.match(QString::fromStdString(text));
    if (!match.hasMatch()) return {};
    const std::string library = match.captured(1).toStdString();
    return is_allowed_library(library) ? library : std::string();
}

void add_error_message(DryRunResult& result, const std::string& first_line) {
    if (const std::string library = missing_library(first_line); !library.empty()) {
        if (std::find(result.missing_libraries.begin(), result.missing_libraries.end(), library) ==
            result.missing_libraries.end())
            result.missing_libraries.push_back(library);
        return;
    }
    result.errors.push_back(without_file(first_line));
}

// The errors of a finished run, from its output.xml when there is one, else
// from the "[ ERROR ]" lines on standard error.
void collect_errors(DryRunResult& result, std::string_view script, const QString& output_xml,
                    const std::string& error_output) {
    const auto root = read_output_xml(output_xml);
    if (root && !root->children.empty()) {
        const Element& robot = *root->children.front();
        // Errors of imports and settings first, as Robot Framework prints
        // them, then the failing steps of the tasks.
        std::vector<std::string> steps;
        FailureLocator locator(script, steps);
        for (const auto& child : robot.children) {
            if (child->name == "suite") locator.suite(*child);
            if (child->name != "errors") continue;
            for (const auto& msg : child->children) {
                if (msg->level != "ERROR") continue;
                const std::string text = msg->message.toStdString();
                add_error_message(result, std::string(utf8_trim(split_lines(text).front())));
            }
        }
        result.errors.insert(result.errors.end(), steps.begin(), steps.end());
        return;
    }
    for (const auto& line : lines_with(error_output, {"[ ERROR ]"})) {
        std::string text = line.substr(line.find("[ ERROR ]") + 9);
        add_error_message(result, std::string(utf8_trim(text)));
    }
}

DryRunResult could_not_run(const std::string& error) {
    diagnostic_line("Dryrun validation failed unexpectedly: " + error);
    return {true, "Warning: Dryrun validation could not run: " + error, DryRunOutcome::CouldNotRun, {}, {}};
}

bool write_file(const QString& path, std::string_view content, std::string& error) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(content.data(), static_cast<qint64>(content.size())) != static_cast<qint64>(content.size())) {
        error = file.errorString().toStdString();
        return false;
    }
    return true;
}

DryRunResult timed_out() {
    return {false, "Dryrun validation timed out after 10 seconds", DryRunOutcome::TimedOut, {}, {}};
}

DryRunResult refused(const std::vector<UnsafeUse>& uses) {
    DryRunResult result{
        false, "Dryrun not run: the script " + describe_unsafe_uses(uses), DryRunOutcome::Refused, {}, {}};
    for (const auto& use : uses) {
        result.errors.push_back((use.line > 0 ? "Line " + std::to_string(use.line) + ": " : std::string()) + use.what +
                                "; generated scripts never do this");
    }
    return result;
}

// The guard stopped something the checks let through.
DryRunResult stopped(const std::vector<std::string>& blocked) {
    DryRunResult result{false,
                        "Dryrun stopped: the script tried to run what a dry run never runs:\n" + joined(blocked),
                        DryRunOutcome::Refused,
                        blocked,
                        {}};
    diagnostic_line("Dryrun guard: " + blocked.front());
    return result;
}

// The guard could not wrap this Robot Framework's importers, so nothing
// was run.
DryRunResult unguarded(const std::string& error_output) {
    std::vector<std::string> why = lines_with(error_output, {"[GUARD] "});
    if (why.empty()) why.push_back("[GUARD] the guard did not start");
    DryRunResult result{
        false,
        "Dryrun stopped: the script was not run, because the guard could not be installed:\n" + joined(why),
        DryRunOutcome::Refused,
        why,
        {}};
    diagnostic_line("Dryrun guard: " + why.front());
    return result;
}

// A folder of the user's own (mode 0700) under the cache folder, not the
// shared temporary folder, where other users could plant files that
// interpreters and version shims read from their working folder.
QString private_folder() {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty()) return {};
    const QString folder = cache + "/ombrix-recorder";
    if (!QDir().mkpath(folder)) return {};
#ifdef Q_OS_WIN
    // The per-user local application data folder is the user's alone; Qt
    // sets no access lists there.
    return folder;
#else
    const bool owner_only =
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return owner_only ? folder : QString();
#endif
}

}  // namespace

DryRunResult validate_with_dryrun(std::string_view script, const DryRunOptions& options) {
    // A dry run imports the script's libraries and resolves its variables:
    // a script that could load or evaluate anything beyond what generated
    // scripts use is not run at all. The quick check of the lines comes
    // first; Robot Framework's own reading decides.
    std::vector<UnsafeUse> unsafe = unsafe_uses(script);
    const auto languages = language_lines(script);
    unsafe.insert(unsafe.end(), languages.begin(), languages.end());
    if (!unsafe.empty()) return refused(unsafe);

    const QString base = private_folder();
    if (base.isEmpty()) return could_not_run("no private folder for the dry run under the user's cache folder");
    QTemporaryDir directory(base + "/rf_dryrun_XXXXXX");  // removed with everything in it
    if (!directory.isValid()) return could_not_run(directory.errorString().toStdString());
    QFile::setPermissions(directory.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QDir root(directory.path());
    std::string error;
    if (!root.mkpath(SCRIPT_FOLDER) || !root.mkpath("python"))
        return could_not_run("cannot create folders in " + directory.path().toStdString());
    const QString path = root.filePath(QString(SCRIPT_FOLDER) + "/" + SCRIPT_NAME);
    const QString guard = root.filePath("robot_guard.py");
    if (!write_file(path, script, error) ||
        !write_file(root.filePath("python/checkpoint_library.py"), CHECKPOINT_STAND_IN, error) ||
        !write_file(guard, ROBOT_GUARD, error))
        return could_not_run(error);

    // "py -3.11" is the Windows launcher; "python3" is what many Linux
    // systems have instead of "python". An interpreter without the robot
    // module counts as not found, and the next one is tried. Each is run by
    // its absolute path: Windows would look in the current folder first.
    const std::pair<QString, QStringList> interpreters[] = {{"py", {"-3.11"}}, {"python", {}}, {"python3", {}}};
    for (const auto& [program, launcher_arguments] : interpreters) {
        const QString executable = QStandardPaths::findExecutable(program);
        if (executable.isEmpty()) continue;
        // -E: no PYTHON* variable changes what the interpreter loads; -B:
        // nothing is written beside the libraries.
        const QStringList guarded = launcher_arguments + QStringList{"-E", "-B", guard};

        // Robot Framework's reading, judged as it comes.
        TokenReading judged;
        const Attempt reading = run(executable, guarded + QStringList{"tokens", path}, directory.path(),
                                    options.timeout_ms, [&judged](std::string_view line) { return judged.add(line); });
        if (reading.outcome == Attempt::Outcome::NotFound) continue;
        if (reading.outcome == Attempt::Outcome::TimedOut) return timed_out();
        const bool finished = reading.outcome == Attempt::Outcome::Finished;
        if (finished && (reading.exit_code == NO_ROBOT ||
                         (reading.exit_code != 0 && reading.output.find("No module named robot") != std::string::npos)))
            continue;
        if (finished && reading.exit_code == NO_GUARD) return unguarded(reading.error_output);
        // A reading that cannot be had or understood keeps the script from
        // running, as a refused one does.
        if (finished && reading.exit_code != 0)
            return refused({{0, "could not be checked: Robot Framework's reading of it failed (" +
                                    one_line(reading.error_output).substr(0, 300) + ")"}});
        if (const auto uses = judged.problems(); !uses.empty()) return refused(uses);
        if (auto blocked = lines_with(reading.error_output, {"[GUARD] "}); !blocked.empty()) return stopped(blocked);

        const Attempt attempt = run(executable, guarded + QStringList{"dryrun", "--outputdir", directory.path(), path},
                                    directory.path(), options.timeout_ms);
        if (attempt.outcome == Attempt::Outcome::NotFound)
            return could_not_run("the interpreter " + executable.toStdString() + " did not start");
        if (attempt.outcome == Attempt::Outcome::TimedOut) return timed_out();
        if (attempt.exit_code == NO_GUARD) return unguarded(attempt.error_output);
        if (auto blocked = lines_with(attempt.error_output, {"[GUARD] "}); !blocked.empty()) return stopped(blocked);

        DryRunResult result;
        result.outcome = DryRunOutcome::Failed;
        result.ok = false;
        collect_errors(result, script, root.filePath("output.xml"), attempt.error_output);
        if (attempt.exit_code == 0) {
            // Import and syntax errors are printed as "[ ERROR ]" lines while
            // the dry run still exits 0.
            const auto errors = lines_with(attempt.error_output, {"[ ERROR ]"});
            if (errors.empty()) {
                result.ok = true;
                result.outcome = DryRunOutcome::Passed;
                result.message = "Dryrun validation passed";
                return result;
            }
            result.message = "Dryrun errors:\n" + joined(errors);
        } else if (const auto errors =
                       lines_with(attempt.output, {"[ ERROR ]", "[ FAIL ]", "Error in file", "Error in"});
                   !errors.empty()) {
            result.message = "Dryrun errors:\n" + joined(errors);
        } else {
            result.message = "Dryrun failed (exit code " + std::to_string(attempt.exit_code) + "):\n" +
                             std::string(utf8_trim(attempt.output));
        }
        // A failure the output names no error for still counts as one.
        if (result.errors.empty() && result.missing_libraries.empty())
            result.errors.push_back(one_line(result.message.substr(result.message.find('\n') + 1)));
        return result;
    }
    return {true, NOT_FOUND, DryRunOutcome::NotFound, {}, {}};
}

}  // namespace ombrix
