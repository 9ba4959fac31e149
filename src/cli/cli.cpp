#include "cli/cli.h"

#include <iostream>
#include <iterator>

#include "app/application.h"
#include "app/startup.h"
#include "cli/generate_commands.h"
#include "cli/platform_commands.h"
#include "cli/record_command.h"
#include "cli/script_commands.h"
#include "cli/terminal_text.h"
#include "utils/diagnostics.h"
#include "utils/errors.h"
#include "utils/utf8.h"

namespace ombrix {
namespace {

int settings_list(std::ostream& out) {
    for (const auto& info : setting_infos()) {
        std::string value = config.value_text(info.name).value_or("");
        if (info.persisted == SettingStorage::CredentialStore && !value.empty()) value = "***";
        out << info.name << '=' << value << '\n';
    }
    return 0;
}

// A secret given as "-" is read from standard input, so that it stays out of
// the shell history; one trailing line break is not part of it.
std::string read_secret(std::istream& in) {
    std::string value{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!value.empty() && value.back() == '\n') value.pop_back();
    if (!value.empty() && value.back() == '\r') value.pop_back();
    return value;
}

int settings_set(const std::string& name, std::string value, std::istream& in, std::ostream& err) {
    const SettingInfo* info = find_setting(name);
    if (!info || info->persisted == SettingStorage::None) {
        err << "Configuração desconhecida ou que não é salva: " << name << "\n"
            << "Salvas: ANTHROPIC_API_KEY, CLAUDE_MODEL, RECORDINGS_DIR, PLATFORM_API_URL, PLATFORM_JWT_TOKEN, "
               "PLATFORM_AUTH_EMAIL\n";
        return 2;
    }
    if (info->persisted == SettingStorage::CredentialStore && value == "-") value = read_secret(in);
    if (const auto problem = saved_value_problem(name, value)) {
        err << *problem << "\n";
        return 2;
    }
    config.set_text(name, std::move(value));
    try {
        config._persist_env();
    } catch (const SettingsError& e) {
        err << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

void print_usage(std::ostream& out) {
    out << "Uso: ombrix-recorder [COMANDO]\n"
           "\n"
           "Sem comando, abre a janela do gravador.\n"
           "\n"
           "Comandos:\n"
           "  settings                  mostra todas as configurações (segredos como ***)\n"
           "  settings set NOME VALOR   salva uma configuração persistente; para um segredo,\n"
           "                            VALOR \"-\" lê o valor da entrada padrão\n"
           "  generate GRAVACAO.json [--output ARQUIVO] [--no-repair]\n"
           "                            gera o script Robot Framework pela API Anthropic;\n"
           "                            quando o dry run acha erros, pede uma correção\n"
           "                            (--no-repair não pede)\n"
           "  preview GRAVACAO.json [--request]\n"
           "                            mostra o JSON e as capturas que a geração enviaria;\n"
           "                            --request mostra o corpo inteiro do pedido, cada imagem\n"
           "                            como <imagem N: LxA, sha256 ...>\n"
           "  check SCRIPT.robot [--recording GRAVACAO.json] [--dryrun]\n"
           "                            verifica o script, os nomes de teclas (e o uso de\n"
           "                            padrões da gravação); --dryrun também lê o script com o\n"
           "                            Robot Framework e confere cada palavra-chave e seus\n"
           "                            argumentos nas bibliotecas, sem executar nada dele;\n"
           "                            sai com 1 quando há problemas\n"
           "  fix SCRIPT.robot [--output ARQUIVO]\n"
           "                            grava o script com os reparos automáticos\n"
           "  manifest SCRIPT.robot     mostra a lista de passos do script em JSON\n"
           "  login [--platform URL]    entra na plataforma pelo navegador e guarda o token\n"
           "  upload SCRIPT.robot [--name NOME] [--description TEXTO] [--recording GRAVACAO.json]\n"
           "                            cria a automação na plataforma\n"
           "  record [--output ARQUIVO] [--seconds N] [--name NOME] [--description TEXTO] [--clipboard]\n"
           "                            grava mouse e teclado até Ctrl+Shift+F10, N segundos\n"
           "                            ou SIGINT/SIGTERM e escreve a gravação em JSON;\n"
           "                            --clipboard grava também o texto copiado e colado\n"
           "  help                      mostra esta ajuda\n";
}

int run_cli(const std::vector<std::string>& args, std::istream& in, std::ostream& raw_out, std::ostream& raw_err) {
    // The command line's diagnostics go to standard error as they come.
    set_diagnostic_sink(write_stderr_line);
    // Messages are lines for a terminal: control characters in them (from
    // window titles, the platform's answers, script lines) are escaped.
    // Documents and scripts written to standard output stay byte for byte.
    TerminalLineFilter err_lines(raw_err.rdbuf()), out_lines(raw_out.rdbuf());
    std::ostream err(&err_lines), line_out(&out_lines);
    std::ostream& out = raw_out;
    if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
        print_usage(out);
        return 0;
    }
    // What no command expected (a file name the system cannot convert, say)
    // ends the command with its reason, not the process.
    try {
        if (args[0] == "settings") {
            if (args.size() == 1) {
                start_up();
                const int status = settings_list(line_out);
                line_out.flush();
                err << "Arquivo de configurações: " << path_utf8(application.config.env_path()) << "\n";
                return status;
            }
            if (args[1] == "set" && args.size() == 4) {
                start_up();
                return settings_set(args[2], args[3], in, err);
            }
            err << "Uso: ombrix-recorder settings [set NOME VALOR]\n";
            return 2;
        }
        using Command = int (*)(const std::vector<std::string>&, std::ostream&, std::ostream&);
        struct Entry {
            const char* name;
            Command command;
            bool prints_lines;  // standard output is messages, not a document
        };
        const Entry commands[] = {
            {"generate", command_generate, false}, {"preview", command_preview, false},
            {"check", command_check, true},        {"fix", command_fix, false},
            {"manifest", command_manifest, false}, {"login", command_login, true},
            {"upload", command_upload, true},      {"record", command_record, false},
        };
        for (const auto& entry : commands) {
            if (args[0] == entry.name) {
                start_up();
                return entry.command(args, entry.prints_lines ? line_out : out, err);
            }
        }
    } catch (const std::exception& e) {
        err << "Erro: " << e.what() << "\n";
        return 1;
    }
    err << "Comando desconhecido: " << args[0] << "\n";
    print_usage(err);
    return 2;
}

}  // namespace ombrix
