#include "services/platform_client.h"

#include "services/http.h"
#include "utils/text.h"
#include "utils/utf8.h"

namespace ombrix {

void PlatformClient::configure(std::string base_url, std::string jwt_token) {
    std::lock_guard guard(_lock);
    _base_url = without_trailing_slashes(std::move(base_url));
    _jwt_token = std::move(jwt_token);
}

bool PlatformClient::is_configured() const {
    std::lock_guard guard(_lock);
    return !_base_url.empty() && !_jwt_token.empty();
}

std::string PlatformClient::base_url() const {
    std::lock_guard guard(_lock);
    return _base_url;
}

Json PlatformClient::upload_payload(const std::string& name, const std::string& description,
                                    const std::string& robot_script, const Json& steps,
                                    const std::optional<Json>& variable_schema) {
    Json payload = Json::object();
    payload["name"] = name;
    payload["description"] = description;
    payload["type"] = "desktop";
    payload["scheduleType"] = "manual";
    payload["status"] = "active";
    payload["monitoringType"] = "internal";
    Json desktop = Json::object();
    desktop["robotScript"] = robot_script;
    desktop["steps"] = steps;
    Json configuration = Json::object();
    configuration["desktop"] = std::move(desktop);
    configuration["timeout"] = 120;
    payload["configuration"] = std::move(configuration);
    if (variable_schema && variable_schema->is_array() && !variable_schema->empty())
        payload["variableSchema"] = *variable_schema;
    return payload;
}

Json PlatformClient::create_automation(const std::string& name, const std::string& description,
                                       const std::string& robot_script, const Json& steps,
                                       const std::optional<Json>& variable_schema) {
    std::string base, token;
    {
        std::lock_guard guard(_lock);
        base = _base_url;
        token = _jwt_token;
    }
    // A token with a line break would add headers of its own; it goes
    // nowhere.
    if (!header_safe_secret(token))
        throw PlatformError(
            "o token da plataforma contém espaços, quebras de linha ou caracteres fora do ASCII; "
            "entre novamente nas Configurações");
    HttpRequest request;
    request.method = "POST";
    request.url = base + "/api/automations";
    request.headers = {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}};
    request.body = upload_payload(name, description, robot_script, steps, variable_schema)
                       .dump(-1, ' ', false, Json::error_handler_t::replace);
    request.timeout_ms = 30'000;

    const HttpResponse response = http_request(request);
    if (response.failure == HttpResponse::Failure::Timeout)
        throw PlatformError("tempo esgotado após 30 s sem resposta da plataforma");
    if (response.failure != HttpResponse::Failure::None) throw PlatformError(response.failure_text);
    if (response.status < 200 || response.status >= 300)  // a redirect not followed too
        throw PlatformError("HTTP " + std::to_string(response.status) + ": " +
                            std::string(utf8_prefix(utf8_sanitize(response.body), 300)));
    Json answer = Json::parse(response.body, nullptr, false);
    if (answer.is_discarded())
        throw PlatformError(response.body.empty() ? "resposta vazia da plataforma"
                                                  : "a resposta da plataforma não é JSON");
    return answer;
}

}  // namespace ombrix
