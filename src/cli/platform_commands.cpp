#include "cli/platform_commands.h"

#include <chrono>
#include <future>
#include <iostream>
#include <memory>

#include "app/application.h"
#include "app/upload_request.h"
#include "cli/cli_io.h"
#include "models/recording.h"
#include "services/oauth_client.h"
#include "services/platform_client.h"
#include "utils/background_work.h"
#include "utils/errors.h"
#include "utils/utf8.h"

namespace ombrix {

int command_login(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const ParsedArgs parsed = parse_args(args, 1, {"--platform"}, {});
    if (!parsed.error.empty() || !parsed.positional.empty()) {
        if (!parsed.error.empty()) err << parsed.error << "\n";
        err << "Uso: ombrix-recorder login [--platform URL]\n";
        return 2;
    }
    const auto given = parsed.option("--platform");
    const std::string platform = given ? *given : config.PLATFORM_API_URL.get();
    if (utf8_trim(platform).empty()) {
        err << "Preencha a URL da Plataforma primeiro.\n";
        return 2;
    }

    struct Outcome {
        bool ok = false;
        std::string token, email, message;
    };
    // Shared with the attempt's thread, which may still be leaving set_value
    // when this function returns.
    const auto done = std::make_shared<std::promise<Outcome>>();
    auto result = done->get_future();
    oauth_client.authenticate(
        platform,
        [done](const std::string& token, const std::string& email) {
            done->set_value({true, token, email, {}});
        },
        [done](const std::string& message) {
            done->set_value({false, {}, {}, message});
        },
        // While this thread waits for the outcome below, the attempt's
        // thread is the only one writing.
        [&err](const std::string& url, OAuthClient::Browser browser) {
            if (browser == OAuthClient::Browser::Failed) {
                err << "O navegador não abriu: copie o endereço acima.\n";
            } else {
                err << "Abra este endereço no navegador para entrar:\n"
                    << escape_control_characters(url) << "\n"
                    << (browser == OAuthClient::Browser::Started
                            ? "Se o navegador não abrir, copie o endereço e abra-o manualmente.\n"
                            : "Não foi possível abrir o navegador: copie o endereço e abra-o manualmente.\n");
            }
            err.flush();
        });
    const Outcome outcome = result.get();
    // The attempt's thread is leaving (its servers and event loop go): the
    // program ends after it, not while it still holds them.
    wait_for_background_work(std::chrono::seconds(5));
    if (!outcome.ok) {
        // The message can carry the platform's words: one line, whatever
        // they hold.
        err << escape_control_characters(outcome.message) << "\n";
        return 1;
    }
    config.PLATFORM_JWT_TOKEN.set(outcome.token);
    config.PLATFORM_AUTH_EMAIL.set(outcome.email);
    if (given) config.PLATFORM_API_URL.set(*given);
    try {
        config._persist_env();
    } catch (const SettingsError& e) {
        err << e.what() << "\n";
        return 1;
    }
    out << "Autenticado como " << (outcome.email.empty() ? "email desconhecido" : outcome.email) << "\n";
    return 0;
}

int command_upload(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const ParsedArgs parsed = parse_args(args, 1, {"--name", "--description", "--recording"}, {});
    if (!parsed.error.empty() || parsed.positional.size() != 1) {
        if (!parsed.error.empty()) err << parsed.error << "\n";
        err << "Uso: ombrix-recorder upload SCRIPT.robot [--name NOME] [--description TEXTO] "
               "[--recording GRAVACAO.json]\n";
        return 2;
    }
    const auto script = read_file_bytes(parsed.positional[0], err);
    if (!script) return 2;

    std::optional<Recording> recording;
    if (const auto path = parsed.option("--recording")) {
        const auto text = read_file_bytes(*path, err);
        if (!text) return 2;
        try {
            recording = recording_from_json(*text);
        } catch (const RecordingFormatError& e) {
            err << "Erro ao abrir gravação:\n" << e.what() << "\n";
            return 2;
        }
    }
    if (!platform_client.is_configured()) {
        err << "Configure a URL da plataforma e o token JWT nas configuracoes.\n";
        return 1;
    }
    const UploadRequest request =
        make_upload_request(parsed.option("--name").value_or(""), parsed.option("--description").value_or(""), *script,
                            recording ? &*recording : nullptr);
    try {
        const std::string id = upload_automation(platform_client, request);
        out << "Automacao criada na plataforma!\nID: " << id << "\n";
        return 0;
    } catch (const PlatformError& e) {
        err << "Erro ao enviar para a plataforma:\n" << escape_control_characters(e.what()) << "\n";
        return 1;
    }
}

}  // namespace ombrix
