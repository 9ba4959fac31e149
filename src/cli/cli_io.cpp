#include "cli/cli_io.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "utils/atomic_file.h"
#include "utils/text.h"
#include "utils/utf8.h"

namespace ombrix {

std::optional<std::string> ParsedArgs::option(std::string_view name) const {
    for (const auto& [key, value] : options)
        if (key == name) return value;
    return std::nullopt;
}

bool ParsedArgs::flag(std::string_view name) const {
    return std::find(flags.begin(), flags.end(), name) != flags.end();
}

ParsedArgs parse_args(const std::vector<std::string>& args, std::size_t first,
                      std::initializer_list<std::string_view> value_options,
                      std::initializer_list<std::string_view> flag_options) {
    ParsedArgs parsed;
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            if (std::find(value_options.begin(), value_options.end(), arg) != value_options.end()) {
                if (i + 1 >= args.size()) {
                    parsed.error = "falta o valor de " + arg;
                    return parsed;
                }
                parsed.options.emplace_back(arg, args[++i]);
            } else if (std::find(flag_options.begin(), flag_options.end(), arg) != flag_options.end()) {
                parsed.flags.push_back(arg);
            } else {
                parsed.error = "opção desconhecida: " + arg;
                return parsed;
            }
        } else {
            parsed.positional.push_back(arg);
        }
    }
    return parsed;
}

std::optional<std::string> read_file_bytes(const std::string& path, std::ostream& err) {
    std::string problem;
    auto bytes = read_file(utf8_path(path), &problem);
    if (!bytes) err << "Não foi possível ler " << path << ": " << problem << "\n";
    return bytes;
}

bool write_output(const std::optional<std::string>& path, std::string_view content, std::ostream& out,
                  std::ostream& err) {
    if (!path) {
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.flush();
        return static_cast<bool>(out);
    }
    try {
        write_file_atomically(utf8_path(*path), content);
    } catch (const FileWriteError& e) {
        err << "Não foi possível escrever " << *path << ": " << e.what() << "\n";
        return false;
    }
    return true;
}

}  // namespace ombrix
