#include "cli/generate_commands.h"

#include <iostream>

#include "app/application.h"
#include "cli/cli_io.h"
#include "generator/claude_generator.h"
#include "generator/prompt_templates.h"
#include "utils/utf8.h"

namespace ombrix {
namespace {

// The recording named by the single positional argument, read by the
// document reader; nothing after a usage or reading error was reported.
std::optional<Recording> recording_argument(const ParsedArgs& parsed, const char* usage, std::ostream& err) {
    if (!parsed.error.empty() || parsed.positional.size() != 1) {
        if (!parsed.error.empty()) err << parsed.error << "\n";
        err << "Uso: " << usage << "\n";
        return std::nullopt;
    }
    const auto text = read_file_bytes(parsed.positional[0], err);
    if (!text) return std::nullopt;
    try {
        return recording_from_json(*text);
    } catch (const RecordingFormatError& e) {
        err << "Erro ao abrir gravação:\n" << e.what() << "\n";
        return std::nullopt;
    }
}

}  // namespace

int command_generate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const ParsedArgs parsed = parse_args(args, 1, {"--output"}, {"--no-repair"});
    const auto recording =
        recording_argument(parsed, "ombrix-recorder generate GRAVACAO.json [--output ARQUIVO] [--no-repair]", err);
    if (!recording) return 2;
    try {
        const bool repair = !parsed.flag("--no-repair");
        // The checker gets ready while the model answers; its first check
        // and the repair's use it.
        if (repair && !application.config.ANTHROPIC_API_KEY.get().empty()) application.start_script_checker();
        GeneratorOptions options = application.generator_options();
        options.repair_with_dryrun = repair;
        ClaudeGenerator generator(options);
        const std::string script =
            generator.generate_script(*recording, [&](const std::string& message) { err << message << std::endl; });
        return write_output(parsed.option("--output"), script, out, err) ? 0 : 1;
    } catch (const GenerationError& e) {
        // It can quote the API's answer: one line, whatever that holds.
        err << escape_control_characters(e.what()) << "\n";
        return 1;
    }
}

int command_preview(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const ParsedArgs parsed = parse_args(args, 1, {}, {"--request"});
    const auto recording = recording_argument(parsed, "ombrix-recorder preview GRAVACAO.json [--request]", err);
    if (!recording) return 2;
    // Built as a generation builds it: what is printed is what would go.
    const PreparedMessage message = prepare_user_message(*recording, select_screenshots(*recording));
    if (parsed.flag("--request")) {
        out << audited_request_body(message, application.generator_options().model).dump(2, ' ', false) << "\n";
        return 0;
    }
    out << recording->model_json() << "\n";
    out.flush();
    // The screenshots a generation would send: the selection, less files that
    // are missing or cannot be encoded.
    for (const auto& shot : message.screenshots) err << shot.source.path << "\n";
    return 0;
}

}  // namespace ombrix
