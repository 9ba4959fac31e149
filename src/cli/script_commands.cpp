#include "cli/script_commands.h"

#include <iostream>

#include "cli/cli_io.h"
#include "generator/key_names.h"
#include "generator/locator_usage.h"
#include "generator/robot_formatter.h"
#include "generator/script_imports.h"
#include "generator/steps_manifest.h"

namespace ombrix {
namespace {

// The script named by the single positional argument; nothing after a
// usage or read error has been reported.
std::optional<std::string> script_argument(const ParsedArgs& parsed, const char* usage, std::ostream& err,
                                           int& exit_code) {
    if (!parsed.error.empty() || parsed.positional.size() != 1) {
        if (!parsed.error.empty()) err << parsed.error << "\n";
        err << "Uso: " << usage << "\n";
        exit_code = 2;
        return std::nullopt;
    }
    auto script = read_file_bytes(parsed.positional[0], err);
    if (!script) exit_code = 2;
    return script;
}

}  // namespace

int command_check(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const ParsedArgs parsed = parse_args(args, 1, {"--recording"}, {"--dryrun"});
    int exit_code = 0;
    const auto script = script_argument(
        parsed, "ombrix-recorder check SCRIPT.robot [--recording RECORDING.json] [--dryrun]", err, exit_code);
    if (!script) return exit_code;

    Json recording;
    if (const auto path = parsed.option("--recording")) {
        const auto text = read_file_bytes(*path, err);
        if (!text) return 2;
        recording = Json::parse(*text, nullptr, false);
        if (recording.is_discarded() || !recording.is_object()) {
            err << "O arquivo " << *path << " não é um documento de gravação JSON.\n";
            return 2;
        }
    }

    bool clean = true;
    for (const auto& issue : validate_script(*script).issues) {
        out << issue << "\n";
        clean = false;
    }
    // The platform would load these when it runs the script.
    for (const auto& use : unsafe_uses(*script)) {
        out << "Warning: line " << use.line << " " << use.what << "; generated scripts never do this\n";
        clean = false;
    }
    if (parsed.option("--recording")) {
        for (const auto& warning : validate_patterns_usage(*script, recording)) {
            out << warning << "\n";
            clean = false;
        }
    }
    if (parsed.flag("--dryrun")) {
        const DryRunResult result = validate_with_dryrun(*script);
        out << result.message << "\n";
        clean = clean && result.ok;
    }
    // A dry run passes key names RPA.Desktop rejects when the script runs.
    for (const auto& key : unknown_key_names(*script)) {
        out << key_name_warning(key) << "\n";
        clean = false;
    }
    if (parsed.option("--recording")) {
        for (const auto& warning : locator_usage_warnings(*script, recording)) {
            out << warning << "\n";
            clean = false;
        }
    }
    return clean ? 0 : 1;
}

int command_fix(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const ParsedArgs parsed = parse_args(args, 1, {"--output"}, {});
    int exit_code = 0;
    const auto script = script_argument(parsed, "ombrix-recorder fix SCRIPT.robot [--output FILE]", err, exit_code);
    if (!script) return exit_code;
    return write_output(parsed.option("--output"), fix_common_issues(*script), out, err) ? 0 : 1;
}

int command_manifest(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const ParsedArgs parsed = parse_args(args, 1, {}, {});
    int exit_code = 0;
    const auto script = script_argument(parsed, "ombrix-recorder manifest SCRIPT.robot", err, exit_code);
    if (!script) return exit_code;
    const Json manifest = manifest_to_json(generate_steps_manifest(*script));
    out << manifest.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    return 0;
}

}  // namespace ombrix
