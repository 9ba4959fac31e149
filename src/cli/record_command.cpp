#include "cli/record_command.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/application.h"
#include "app/recording_documents.h"
#include "cli/cli_io.h"
#include "platform/capture_backend.h"
#include "platform/stop_signals.h"
#include "recorder/session.h"
#include "utils/atomic_file.h"
#include "utils/diagnostics.h"
#include "utils/private_files.h"
#include "utils/utf8.h"

namespace ombrix {
namespace {

// How long the end of a run waits for the elements of the last clicks.
constexpr auto INSPECTION_GRACE = std::chrono::seconds(3);

int usage(std::ostream& err, const std::string& problem) {
    if (!problem.empty()) err << problem << "\n";
    err << "Uso: ombrix-recorder record [--output ARQUIVO] [--seconds N] [--name NOME] [--description TEXTO] "
           "[--clipboard]\n";
    return 2;
}

// Whether a file can be made in the folder of `path`: a recording must not
// be captured for nothing because its output cannot be written at the end.
bool output_folder_takes_files(const std::string& path, std::string& problem) {
    namespace fs = std::filesystem;
    const fs::path target = utf8_path(path);
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        problem = "a pasta " + path_utf8(folder) + " não existe";
        return false;
    }
    if (fs::is_directory(target, error)) {
        problem = path + " é uma pasta";
        return false;
    }
    const fs::path probe = folder / (".ombrix-probe-" + std::to_string(now_seconds()));
    if (!std::ofstream(probe)) {
        problem = "não é possível criar arquivos em " + path_utf8(folder);
        return false;
    }
    fs::remove(probe, error);
    return true;
}

// Where a recording goes when its output cannot be written: a new file in
// RECORDINGS_DIR that replaces nothing.
std::optional<std::string> save_elsewhere(const std::string& document, long long started) {
    namespace fs = std::filesystem;
    const fs::path folder = utf8_path(config.RECORDINGS_DIR.get());
    std::error_code error;
    create_private_directories(folder, error);
    for (int n = 0; n < 1000; ++n) {
        const fs::path candidate =
            folder / ("gravacao_" + std::to_string(started) + (n ? "_" + std::to_string(n) : "") + ".json");
        if (fs::exists(candidate, error)) continue;
        try {
            write_file_atomically(candidate, document);
            return path_utf8(candidate);
        } catch (const FileWriteError&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

int command_record(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const ParsedArgs parsed =
        parse_args(args, 1, {"--output", "--seconds", "--name", "--description"}, {"--clipboard"});
    if (!parsed.error.empty() || !parsed.positional.empty()) return usage(err, parsed.error);
    std::optional<double> seconds;
    if (const auto given = parsed.option("--seconds")) {
        try {
            std::size_t used = 0;
            seconds = std::stod(*given, &used);
            if (used != given->size() || !std::isfinite(*seconds) || *seconds <= 0) throw std::invalid_argument("");
        } catch (const std::exception&) {
            return usage(err, "--seconds precisa de um número de segundos maior que zero: " + *given);
        }
    }

    const auto output = parsed.option("--output");
    if (std::string problem; output && !output_folder_takes_files(*output, problem)) {
        err << "Não é possível gravar em " << *output << ": " << problem << "\n";
        return 2;
    }

    RecordingOptions options = application.recording_options();
    // The settings dialog's switch, for this run.
    if (parsed.flag("--clipboard")) options.capture_clipboard = true;

    // SIGINT and SIGTERM (Ctrl+C on Windows) end the run in order; taken
    // here, before any thread starts.
    StopSignals stop_signals;

    std::unique_ptr<CaptureBackend> backend;
    try {
        backend = make_capture_backend();
    } catch (const BackendError& error) {
        err << "Não foi possível iniciar a captura: " << error.what() << "\n";
        return 2;
    }

    std::atomic<bool> chord_pressed{false};
    std::optional<RecordingSession> session;
    try {
        session.emplace(
            *backend, options, [](const ActionPtr& action) { diagnostic_line(action_line(*action)); },
            [&chord_pressed] { chord_pressed = true; });
        session->start(parsed.option("--name").value_or("Nova Automação"), parsed.option("--description").value_or(""));
    } catch (const BackendError& error) {
        err << "Não foi possível iniciar a captura: " << error.what() << "\n";
        return 2;
    } catch (const CaptureError& error) {
        err << "Não foi possível criar a pasta das capturas: " << error.what() << "\n";
        return 1;
    }
    diagnostic_line("Gravando. Ctrl+Shift+F10 para parar.");

    const auto started = std::chrono::steady_clock::now();
    for (;;) {
        if (stop_signals.wait(std::chrono::milliseconds(50))) break;
        if (chord_pressed) break;
        if (seconds && std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() >= *seconds)
            break;
    }
    session->stop();
    const bool settled = session->wait_for_inspections(INSPECTION_GRACE);
    if (!settled) diagnostic_line("[INSPECT] inspeções ainda em curso; os cliques restantes ficam sem elemento");
    bind_secret_variables(session->recording());
    const std::string document = session->recording().to_json(true);
    diagnostic_line("Gravação parada: " + std::to_string(session->recording().action_count()) + " ações.");
    bool written = write_output(output, document + "\n", out, err);
    if (!written && output) {
        // The actions are not lost: the document goes where the window
        // keeps recordings.
        if (const auto saved = save_elsewhere(document + "\n", static_cast<long long>(session->recording().started_at)))
            err << "A gravação foi salva em " << *saved << "\n";
    }
    if (!settled) {
        // An application that hangs its accessibility service would keep
        // the inspection, and with it the exit, waiting: the document is
        // written, so leave now.
        out.flush();
        std::fflush(nullptr);
        std::_Exit(written ? 0 : 1);
    }
    return written ? 0 : 1;
}

}  // namespace ombrix
