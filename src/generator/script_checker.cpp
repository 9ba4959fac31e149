// The check of a script the model returned: robot_check.py reads it with
// Robot Framework's parser and resolves its keyword calls against the
// allowed libraries' keyword lists, in an interpreter of the user's (the
// first that has Robot Framework), without running any of it. This side
// starts that interpreter in a private folder with an environment made
// from scratch, hands it scripts and turns its answers into results, with a
// time limit on each.

#include "generator/script_checker.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QStandardPaths>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "generator/script_imports.h"
#include "models/json.h"
#include "utils/diagnostics.h"
#include "utils/private_files.h"
#include "utils/text.h"
#include "utils/utf8.h"

namespace ombrix {

extern const std::string_view ROBOT_CHECK;

namespace {

const char* NOT_FOUND = "Warning: Robot Framework not found in PATH, skipping dryrun validation";
const char* PASSED = "Dryrun validation passed";
const char* TIMED_OUT = "Dryrun validation timed out after 10 seconds";

// The checker's exit code when the interpreter has no Robot Framework.
constexpr int NO_ROBOT = 3;
// An answer line longer than this is not the checker's.
constexpr qsizetype ANSWER_CAP = 4 * 1024 * 1024;
// What is kept of the checker's standard error, for the diagnostic log.
constexpr qsizetype ERROR_OUTPUT_CAP = 16 * 1024;

DryRunResult result_of(bool ok, std::string message, DryRunOutcome outcome) {
    DryRunResult result;
    result.ok = ok;
    result.message = std::move(message);
    result.outcome = outcome;
    return result;
}

DryRunResult could_not_run(const std::string& error) {
    diagnostic_line("Dryrun validation failed unexpectedly: " + error);
    return result_of(true, "Warning: Dryrun validation could not run: " + error, DryRunOutcome::CouldNotRun);
}

// The check could not decide: nothing passes on it.
DryRunResult unchecked(const std::string& why) {
    DryRunResult result =
        result_of(false, "Dryrun not run: the script could not be checked: " + why, DryRunOutcome::Unchecked);
    result.errors.push_back("The script could not be checked: " + why);
    return result;
}

DryRunResult refused(const std::vector<UnsafeUse>& uses) {
    DryRunResult result =
        result_of(false, "Dryrun not run: the script " + describe_unsafe_uses(uses), DryRunOutcome::Refused);
    for (const auto& use : uses) {
        result.errors.push_back((use.line > 0 ? "Line " + std::to_string(use.line) + ": " : std::string()) + use.what +
                                "; generated scripts never do this");
    }
    return result;
}

// A folder of the user's own below `parent`, made 0700 with every missing
// folder above it (~/.cache itself in a new home) whatever the umask. One
// that exists is used only when it is a folder (not a link) that the user
// owns, and is made 0700: another account's folder there could have its
// files swapped before the interpreter runs them.
QString private_subfolder(const QString& parent, const QString& name) {
    const QString folder = parent + "/" + name;
    const auto path = utf8_path(folder.toStdString());
    std::error_code error;
    create_private_directories(path, error);
    if (error) return {};
#ifndef _WIN32
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) return {};
    if ((status.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0) return {};
#endif
    return folder;  // on Windows the per-user local application data folder is the user's alone
}

// The checker's folder of the user's own (0700) under the cache folder, not
// the shared temporary folder, where other users could plant files that
// interpreters and version shims read from their working folder: the
// checker, Python's bytecode of Robot Framework and the libraries' keyword
// lists.
struct CheckerFolder {
    QString root, script, bytecode, libraries;
};

std::optional<CheckerFolder> checker_folder(std::string& error) {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString base = cache.isEmpty() ? QString() : private_subfolder(cache, "ombrix-recorder");
    const QString root = base.isEmpty() ? QString() : private_subfolder(base, "check");
    if (root.isEmpty()) {
        error = "no private folder for the check under the user's cache folder";
        return std::nullopt;
    }
    CheckerFolder folder{root, root + "/robot_check.py", private_subfolder(root, "bytecode"),
                         private_subfolder(root, "libraries")};
    if (folder.bytecode.isEmpty() || folder.libraries.isEmpty()) {
        error = "cannot create private folders in " + root.toStdString();
        return std::nullopt;
    }
    const QByteArray wanted(ROBOT_CHECK.data(), static_cast<qsizetype>(ROBOT_CHECK.size()));
    QFile current(folder.script);
    if (current.open(QIODevice::ReadOnly) && current.size() == wanted.size() && current.readAll() == wanted)
        return folder;
    current.close();
    QSaveFile file(folder.script);  // written whole or not at all, 0600 whatever the umask
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(wanted) != wanted.size() || !file.commit()) {
        error = "cannot write " + folder.script.toStdString() + ": " + file.errorString().toStdString();
        return std::nullopt;
    }
    return folder;
}

QString qt_text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// What the child may see of this process's environment: enough for an
// interpreter (and a launcher or version shim) to start and find its own
// packages, none of the program's settings or secrets, no ROBOT_OPTIONS.
// The user's PYTHONPATH (where Robot Framework may be) reaches the checker
// under a name of its own, because the interpreter runs with -E.
QProcessEnvironment child_environment(const CheckerFolder& folder) {
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment environment;
    for (const char* name : {"PATH", "HOME", "USERPROFILE", "APPDATA", "LOCALAPPDATA", "SYSTEMROOT", "SYSTEMDRIVE",
                             "WINDIR", "PATHEXT", "LANG", "LC_ALL", "LC_CTYPE", "PYENV_VERSION"}) {
        if (system.contains(name)) environment.insert(name, system.value(name));
    }
    for (const char* name : {"TMPDIR", "TEMP", "TMP"}) environment.insert(name, QDir::toNativeSeparators(folder.root));
    if (system.contains("PYTHONPATH")) environment.insert("OMBRIX_ROBOT_PYTHONPATH", system.value("PYTHONPATH"));
    QStringList allowed;
    for (const std::string_view library : allowed_libraries()) allowed << qt_text(library);
    environment.insert("OMBRIX_ALLOWED_LIBRARIES", allowed.join(':'));
    environment.insert("OMBRIX_CHECKPOINT_LIBRARY", qt_text(checkpoint_library()));
    environment.insert("OMBRIX_CHECKPOINT_ARGUMENT", qt_text(checkpoint_argument()));
    environment.insert("OMBRIX_LIBRARY_CACHE", QDir::toNativeSeparators(folder.libraries));
    return environment;
}

std::string one_line(std::string_view text) {
    std::string out;
    for (const std::string_view raw : split_lines(text)) {
        const std::string_view line = utf8_trim(raw);
        if (!line.empty()) out += (out.empty() ? "" : " ") + std::string(line);
    }
    return out;
}

// The strings of a JSON array; nullopt when it is something else.
std::optional<std::vector<std::string>> strings(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<std::string> out;
    for (const Json& item : value) {
        if (!item.is_string()) return std::nullopt;
        out.push_back(item.get<std::string>());
    }
    return out;
}

// A checker's answer to one script.
DryRunResult verdict(const Json& answer) {
    if (!answer.is_object()) return unchecked("the checker's answer was not understood");
    if (const auto failed = answer.find("failed"); failed != answer.end() && failed->is_string())
        return unchecked(failed->get<std::string>());
    const auto errors = strings(answer.value("errors", Json()));
    const auto missing = strings(answer.value("missing", Json()));
    const Json refusals = answer.value("refused", Json());
    if (!errors || !missing || !refusals.is_array()) return unchecked("the checker's answer was not understood");
    std::vector<UnsafeUse> uses;
    for (const Json& refusal : refusals) {
        if (!refusal.is_array() || refusal.size() != 2 || !refusal[0].is_number_integer() || !refusal[1].is_string())
            return unchecked("the checker's answer was not understood");
        uses.push_back({refusal[0].get<int>(), refusal[1].get<std::string>()});
    }
    if (!uses.empty()) return refused(uses);

    DryRunResult result;
    for (const auto& library : *missing) {
        if (is_allowed_library(library) && library != "BuiltIn") result.missing_libraries.push_back(library);
    }
    result.errors = *errors;
    if (result.errors.empty() && result.missing_libraries.empty())
        return result_of(true, PASSED, DryRunOutcome::Passed);
    result.ok = false;
    result.outcome = DryRunOutcome::Failed;
    std::string message = "Dryrun errors:";
    for (const auto& library : result.missing_libraries)
        message += "\nLibrary " + library + " is not installed here: its keywords were not checked";
    for (const auto& error : result.errors) message += "\n" + error;
    result.message = message;
    return result;
}

}  // namespace

// One interpreter running robot_check.py, used from one thread.
class CheckerProcess {
public:
    // `cancelled`, when given, ends a wait for the checker early (the
    // program is closing).
    explicit CheckerProcess(const std::atomic<bool>* cancelled = nullptr) : _cancelled(cancelled) {}
    CheckerProcess(const CheckerProcess&) = delete;
    CheckerProcess& operator=(const CheckerProcess&) = delete;
    ~CheckerProcess() { stop(); }

    bool running() const { return _process && _process->state() == QProcess::Running; }

    // Starts the first interpreter whose checker says it is ready; the
    // result to give instead when there is none.
    std::optional<DryRunResult> start(const QDeadlineTimer& deadline) {
        stop();
        std::string error;
        const auto folder = checker_folder(error);
        if (!folder) return could_not_run(error);
        // "py -3.11" is the Windows launcher; "python3" is what many Linux
        // systems have instead of "python". An interpreter without the
        // robot module counts as not found, and the next one is tried. Each
        // is run by its absolute path: Windows would look in the current
        // folder first.
        const std::pair<QString, QStringList> interpreters[] = {{"py", {"-3.11"}}, {"python", {}}, {"python3", {}}};
        for (const auto& [program, launcher_arguments] : interpreters) {
            const QString executable = QStandardPaths::findExecutable(program);
            if (executable.isEmpty()) continue;
            _process = std::make_unique<QProcess>();
            _process->setWorkingDirectory(folder->root);
            _process->setProcessEnvironment(child_environment(*folder));
#ifdef Q_OS_UNIX
            // What the interpreter writes (bytecode and its folders, the
            // libraries' keyword lists) is the user's alone whatever the
            // umask the program was started with.
            _process->setChildProcessModifier([] { ::umask(077); });
#endif
            // -E: no PYTHON* variable changes what the interpreter loads (nor
            // keeps it from writing bytecode); the bytecode of Robot
            // Framework goes into the checker's own folder.
            _process->start(executable,
                            launcher_arguments +
                                QStringList{"-E", "-X", "pycache_prefix=" + QDir::toNativeSeparators(folder->bytecode),
                                            QDir::toNativeSeparators(folder->script)});
            if (!_process->waitForStarted(remaining(deadline))) {
                _process.reset();
                continue;
            }
            Json answer;
            if (const auto failure = read_answer(deadline, answer)) {
                if (closing()) {  // nobody waits for this answer
                    stop();
                    return unchecked("the program is closing");
                }
                if (*failure == Failure::TimedOut) {
                    stop();
                    return result_of(false, TIMED_OUT, DryRunOutcome::TimedOut);
                }
                const int code = _process->exitStatus() == QProcess::NormalExit ? _process->exitCode() : -1;
                const bool no_robot = code == NO_ROBOT || _errors.contains("No module named robot");
                if (!no_robot)
                    diagnostic_line("Script check: the checker did not start: " + one_line(_errors.toStdString()));
                stop();
                if (no_robot) continue;
                return unchecked("the checker did not start (" + executable.toStdString() + ")");
            }
            if (answer.is_object() && answer.contains("ready")) return std::nullopt;
            const std::string why = answer.is_object() && answer.value("unsupported", Json()).is_string()
                                        ? answer["unsupported"].get<std::string>()
                                        : "the checker's first answer was not understood";
            stop();
            return unchecked(why);
        }
        return result_of(true, NOT_FOUND, DryRunOutcome::NotFound);
    }

    // Hands one script to the running checker and reads its verdict. A
    // checker that runs out of time or stops answering is stopped.
    DryRunResult check(std::string_view script, const QDeadlineTimer& deadline) {
        const QByteArray header = "check " + QByteArray::number(static_cast<qulonglong>(script.size())) + "\n";
        _process->write(header);
        _process->write(script.data(), static_cast<qint64>(script.size()));
        Json answer;
        if (const auto failure = read_answer(deadline, answer)) {
            if (*failure != Failure::TimedOut && !closing())
                diagnostic_line("Script check: the checker stopped: " + one_line(_errors.toStdString()));
            stop();
            switch (*failure) {
                case Failure::TimedOut: return result_of(false, TIMED_OUT, DryRunOutcome::TimedOut);
                case Failure::Garbled: return unchecked("the checker's answer was not understood");
                case Failure::Ended: break;
            }
            return unchecked("the checker stopped without an answer");
        }
        return verdict(answer);
    }

    void stop() {
        if (!_process) return;
        if (_process->state() != QProcess::NotRunning) {
            _process->closeWriteChannel();
            _process->kill();
            _process->waitForFinished(2000);
        }
        _process.reset();
        _errors.clear();
    }

private:
    enum class Failure { TimedOut, Ended, Garbled };

    bool closing() const {
        return _cancelled && _cancelled->load();
    }

    static int remaining(const QDeadlineTimer& deadline) {
        return static_cast<int>(std::max<qint64>(1, deadline.remainingTime()));
    }

    void keep_errors() {
        const QByteArray more = _process->readAllStandardError();
        _errors += more.right(ERROR_OUTPUT_CAP);
        if (_errors.size() > ERROR_OUTPUT_CAP) _errors = _errors.right(ERROR_OUTPUT_CAP);
    }

    // The next line of standard output, parsed.
    std::optional<Failure> read_answer(const QDeadlineTimer& deadline, Json& answer) {
        for (;;) {
            keep_errors();
            if (_process->canReadLine()) break;
            if (_process->bytesAvailable() > ANSWER_CAP) return Failure::Garbled;
            if (_process->state() == QProcess::NotRunning) {
                keep_errors();
                return Failure::Ended;
            }
            if (deadline.hasExpired()) return Failure::TimedOut;
            if (closing()) return Failure::Ended;
            // Also returns when the child ends.
            _process->waitForReadyRead(std::min(remaining(deadline), 200));
        }
        const QByteArray line = _process->readLine(ANSWER_CAP);
        answer = Json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
        if (answer.is_discarded()) return Failure::Garbled;
        return std::nullopt;
    }

    const std::atomic<bool>* _cancelled;
    std::unique_ptr<QProcess> _process;
    QByteArray _errors;
};

namespace {

// Larger scripts are refused before Python starts: a model's answer is at
// most 8,000 tokens (about 32 KB), and Robot Framework's parser needs about
// 140 MB for one mebibyte.
constexpr std::size_t SCRIPT_CAP = 1024 * 1024;

std::optional<DryRunResult> too_large(std::string_view script) {
    if (script.size() <= SCRIPT_CAP) return std::nullopt;
    return refused({{0, "is larger than 1 MiB (" + std::to_string(script.size()) +
                            " bytes), far larger than any generated script, and was not read"}});
}

}  // namespace

DryRunResult validate_with_dryrun(std::string_view script, const DryRunOptions& options) {
    if (auto result = too_large(script)) return *result;
    const QDeadlineTimer deadline(options.timeout_ms);
    CheckerProcess process;
    if (auto result = process.start(deadline)) return *result;
    return process.check(script, deadline);
}

// The checker's own thread: the interpreter is a QProcess, which only the
// thread that made it may use.
struct WarmScriptChecker::Worker {
    struct Job {
        std::string script;  // empty with `warm_up`
        bool warm_up = false;
        std::promise<DryRunResult> done;
    };

    explicit Worker(DryRunOptions limits) : options(limits), thread([this] { run(); }) {}
    ~Worker() {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
            cancelled = true;
        }
        wake.notify_all();
        thread.join();
    }

    std::future<DryRunResult> post(Job job) {
        std::future<DryRunResult> done = job.done.get_future();
        {
            const std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
        }
        wake.notify_all();
        return done;
    }

    void run() {
        CheckerProcess process(&cancelled);
        // What the last start gave instead of a running checker; it stands
        // until a check asks again.
        std::optional<DryRunResult> not_started;
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !jobs.empty(); });
                if (stopping) return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            const QDeadlineTimer deadline(options.timeout_ms);
            if (!process.running()) not_started = process.start(deadline);
            if (job.warm_up) {
                job.done.set_value(not_started.value_or(DryRunResult{}));
                continue;
            }
            if (not_started) {
                job.done.set_value(*not_started);
                continue;
            }
            job.done.set_value(process.check(job.script, deadline));
            // One that ran out of time or stopped is started again now,
            // not when the next script waits for it.
            if (!process.running()) not_started = process.start(QDeadlineTimer(options.timeout_ms));
        }
    }

    DryRunOptions options;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stopping = false;
    std::atomic<bool> cancelled = false;
    std::thread thread;  // last: it starts on the members above
};

WarmScriptChecker::WarmScriptChecker(DryRunOptions options) : _worker(std::make_unique<Worker>(options)) {}

WarmScriptChecker::~WarmScriptChecker() = default;

void WarmScriptChecker::start() {
    Worker::Job job;
    job.warm_up = true;
    _worker->post(std::move(job));
}

DryRunResult WarmScriptChecker::check(std::string_view script) {
    if (auto result = too_large(script)) return *result;
    Worker::Job job;
    job.script = std::string(script);
    return _worker->post(std::move(job)).get();
}

}  // namespace ombrix
