// Robot Framework's own parse of a script (robot --dryrun) in a temporary
// directory, with a time limit, through the first Python that has it.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <memory>

#include "generator/robot_cells.h"
#include "generator/robot_formatter.h"
#include "generator/script_imports.h"
#include "utils/diagnostics.h"
#include "utils/text.h"
#include "utils/utf8.h"

namespace ombrix {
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

}  // namespace

DryRunResult validate_with_dryrun(std::string_view script, const DryRunOptions& options) {
    // A dry run imports the script's libraries and evaluates its inline
    // Python: a script that uses anything but what generated scripts use
    // is not loaded at all.
    if (const auto unsafe = unsafe_uses(script); !unsafe.empty()) {
        DryRunResult refused{
            false, "Dryrun not run: the script " + describe_unsafe_uses(unsafe), DryRunOutcome::Refused, {}, {}};
        for (const auto& use : unsafe)
            refused.errors.push_back("Line " + std::to_string(use.line) + ": " + use.what +
                                     "; generated scripts never do this");
        return refused;
    }
    QTemporaryDir directory(QDir::tempPath() + "/rf_dryrun_XXXXXX");  // removed with everything in it
    if (!directory.isValid()) return could_not_run(directory.errorString().toStdString());
    const QDir root(directory.path());
    std::string error;
    if (!root.mkpath(SCRIPT_FOLDER) || !root.mkpath("python"))
        return could_not_run("cannot create folders in " + directory.path().toStdString());
    const QString path = root.filePath(QString(SCRIPT_FOLDER) + "/" + SCRIPT_NAME);
    if (!write_file(path, script, error) ||
        !write_file(root.filePath("python/checkpoint_library.py"), CHECKPOINT_STAND_IN, error))
        return could_not_run(error);

    // "py -3.11" is the Windows launcher; "python3" is what many Linux
    // systems have instead of "python". An interpreter without the robot
    // module counts as not found, and the next one is tried.
    const std::pair<QString, QStringList> interpreters[] = {{"py", {"-3.11"}}, {"python", {}}, {"python3", {}}};
    for (const auto& [program, arguments] : interpreters) {
        const Attempt attempt = run(program, arguments, directory.path(), path, options.timeout_ms);
        if (attempt.outcome == Attempt::Outcome::NotFound) continue;
        if (attempt.outcome == Attempt::Outcome::TimedOut)
            return {false, "Dryrun validation timed out after 10 seconds", DryRunOutcome::TimedOut, {}, {}};
        if (attempt.exit_code != 0 && attempt.output.find("No module named robot") != std::string::npos) continue;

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
