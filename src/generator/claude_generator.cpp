#include "generator/claude_generator.h"

#include <QCryptographicHash>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <optional>
#include <random>
#include <thread>

#include "generator/key_names.h"
#include "generator/prompt_templates.h"
#include "generator/robot_formatter.h"
#include "services/http.h"
#include "utils/text.h"
#include "utils/utf8.h"

namespace ombrix {
namespace {

constexpr int MAX_RETRIES = 2;

const char* NO_KEY = "Chave da API Anthropic não configurada. Vá em Configurações.";
const char* NO_ACTIONS = "Nenhuma ação gravada para gerar script.";
const char* BAD_KEY = "Chave da API Anthropic inválida. Verifique nas Configurações.";
const char* RATE_LIMIT = "Limite de requisições da API atingido. Tente novamente em alguns minutos.";
const char* TIMED_OUT = "A requisição expirou (timeout 120s). Tente com menos ações gravadas.";
const char* NO_CONNECTION = "Não foi possível conectar à API Anthropic. Verifique sua conexão.";
const char* EMPTY_ANSWER = "Claude retornou resposta vazia. Tente novamente.";
// A key that would not travel in its header as it is: nothing is sent.
const char* KEY_CHARACTERS =
    "Chave da API Anthropic inválida: contém espaços, quebras de linha ou caracteres fora do ASCII. Verifique nas "
    "Configurações.";

bool retryable(const HttpResponse& r) {
    if (r.failure == HttpResponse::Failure::Connection) return true;
    if (r.failure == HttpResponse::Failure::Timeout) return false;  // the user has waited long enough
    return r.status == 408 || r.status == 409 || r.status == 429 || r.status >= 500;
}

// How long to wait before retry number `attempt` (0-based), as the official
// client libraries do: the server's retry-after when it is between 0 and 60
// seconds, otherwise 0.5 s doubling up to 8 s, less up to a quarter of jitter.
std::chrono::milliseconds retry_wait(const HttpResponse& r, int attempt, double scale) {
    thread_local std::mt19937 random(std::random_device{}());
    double seconds = std::min(0.5 * std::pow(2.0, attempt), 8.0);
    seconds *= 1.0 - 0.25 * std::uniform_real_distribution<double>(0.0, 1.0)(random);
    if (const auto it = r.headers.find("retry-after"); it != r.headers.end()) {
        char* end = nullptr;
        const double value = std::strtod(it->second.c_str(), &end);
        if (end != it->second.c_str() && value > 0 && value <= 60) seconds = value;
    }
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000 * scale));
}

// The API's own error text: {"type":"error","error":{"type":...,"message":...}}.
std::string api_error_message(const std::string& body) {
    const Json parsed = Json::parse(body, nullptr, false);
    if (parsed.is_object()) {
        const auto error = parsed.find("error");
        if (error != parsed.end() && error->is_object()) {
            const auto message = error->find("message");
            if (message != error->end() && message->is_string()) return message->get<std::string>();
        }
    }
    return std::string(utf8_prefix(utf8_sanitize(body), 300));
}

std::string trim(std::string_view text) {
    return std::string(utf8_trim(text));
}

// What the dry run and the key name check hold against a script.
struct Findings {
    DryRunResult dryrun;
    std::vector<std::string> errors;  // the script's own: dry run errors, then unknown key names

    // Errors the script can be corrected for: Robot Framework ran (or
    // refused the script's imports) with every library the script uses.
    bool judged() const {
        if (!dryrun.missing_libraries.empty()) return false;
        return dryrun.outcome == DryRunOutcome::Passed || dryrun.outcome == DryRunOutcome::Failed ||
               dryrun.outcome == DryRunOutcome::Refused;
    }
};

Findings examine(const std::string& script, const GeneratorOptions& options) {
    Findings findings{options.checker ? options.checker->check(script) : validate_with_dryrun(script, options.dryrun),
                      {}};
    if (findings.dryrun.outcome == DryRunOutcome::NotFound) return findings;
    findings.errors = findings.dryrun.errors;
    if (findings.dryrun.outcome == DryRunOutcome::Passed || findings.dryrun.outcome == DryRunOutcome::Failed) {
        for (const auto& key : unknown_key_names(script)) findings.errors.push_back(describe_unknown_key(key));
    }
    return findings;
}

// The dry run's word on the script that is returned, as warnings.
void warn(const Findings& findings, const std::function<void(const std::string&)>& report) {
    switch (findings.dryrun.outcome) {
        case DryRunOutcome::NotFound: return;
        case DryRunOutcome::TimedOut:
            report("Aviso: o dry run do Robot Framework não terminou em 10 segundos; o script não foi conferido");
            return;
        case DryRunOutcome::CouldNotRun:
            report("Aviso: o dry run do Robot Framework não pôde ser executado; o script não foi conferido");
            return;
        default: break;
    }
    // The keywords of a library this machine lacks were not checked; what
    // was checked is still said.
    for (const auto& library : findings.dryrun.missing_libraries)
        report("Aviso: a biblioteca " + library +
               " não está instalada nesta máquina; o dry run não pôde conferir as suas palavras-chave");
    for (const auto& error : findings.errors) report("Aviso (dry run): " + error);
}

std::string repair_request_text(const std::vector<std::string>& errors) {
    std::string text = "Robot Framework's dry run of this script reported these errors:\n\n";
    for (const auto& error : errors) text += "- " + error + "\n";
    text +=
        "\nCorrect the script so that it passes the dry run. Keep its tasks, step ids, checkpoint pattern and "
        "everything else that is not in error. Output the complete corrected .robot file only, wrapped in "
        "```robot ``` markers.";
    return text;
}

}  // namespace

std::vector<ScreenshotToSend> select_screenshots(const Recording& recording) {
    std::vector<ScreenshotToSend> paths;
    for (const auto& action : recording.actions())
        if (!action->screenshot_path.empty() && action->send_screenshot)
            paths.emplace_back(action->screenshot_path, action->cover);
    if (paths.size() <= ClaudeGenerator::MAX_SCREENSHOTS) return paths;
    const std::size_t step = paths.size() / ClaudeGenerator::MAX_SCREENSHOTS;
    std::vector<ScreenshotToSend> selected;
    for (std::size_t i = 0; i < paths.size() && selected.size() < ClaudeGenerator::MAX_SCREENSHOTS; i += step)
        selected.push_back(paths[i]);
    return selected;
}

// A fence's info string is read as a word: "robot" and "robotframework"
// (any case) mark the script. The first fence so marked: what lies between
// its word and the next fence, trimmed. Otherwise the first fence: from the
// line after it to the next fence, trimmed. An unclosed fence, or no fence
// at all, leaves the text whole and untrimmed.
std::string extract_script(const std::string& text) {
    const std::string fence = "```";
    const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    // The word right after an opening fence, and where it ends.
    const auto info_word = [&](std::size_t open) {
        std::size_t end = open + fence.size();
        while (end < text.size() && !is_space(text[end]) && text[end] != '`') ++end;
        std::string word = text.substr(open + fence.size(), end - open - fence.size());
        for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return std::make_pair(word, end);
    };
    const auto body = [&](std::size_t start) -> std::string {
        const auto close = text.find(fence, start);
        if (close == std::string::npos) return text;
        return trim(std::string_view(text).substr(start, close - start));
    };
    // Opening fences only: each fence found is skipped with its closing one.
    std::optional<std::size_t> first;
    for (auto open = text.find(fence); open != std::string::npos;) {
        const auto [word, end] = info_word(open);
        if (word == "robot" || word == "robotframework") return body(end);
        if (!first) first = open;
        const auto close = text.find(fence, end);
        if (close == std::string::npos) break;
        open = text.find(fence, close + fence.size());
    }
    if (first) {
        const auto line_end = text.find('\n', *first + fence.size());
        if (line_end == std::string::npos) return text;
        return body(line_end + 1);
    }
    return text;
}

ClaudeGenerator::ClaudeGenerator(GeneratorOptions options)
    : api_key(std::move(options.api_key)), _options(std::move(options)) {}

void ClaudeGenerator::set_api_key(std::string key) {
    api_key = std::move(key);
}

std::string ClaudeGenerator::_request(const Json& body) {
    if (!header_safe_secret(api_key)) throw GenerationError(KEY_CHARACTERS);
    HttpRequest request;
    request.method = "POST";
    request.url = without_trailing_slashes(_options.base_url) + "/v1/messages";
    request.headers = {
        {"x-api-key", api_key}, {"anthropic-version", "2023-06-01"}, {"content-type", "application/json"}};
    request.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
    request.timeout_ms = _options.timeout_ms;

    HttpResponse response;
    for (int attempt = 0;; ++attempt) {
        response = http_request(request);
        const bool ok =
            response.failure == HttpResponse::Failure::None && response.status >= 200 && response.status < 300;
        if (ok || !retryable(response) || attempt == MAX_RETRIES) break;
        std::this_thread::sleep_for(retry_wait(response, attempt, _options.retry_wait_scale));
    }

    switch (response.failure) {
        case HttpResponse::Failure::Timeout: throw GenerationError(TIMED_OUT);
        case HttpResponse::Failure::Connection: throw GenerationError(NO_CONNECTION);
        case HttpResponse::Failure::TooLarge:
            throw GenerationError("Resposta inválida da API Anthropic: " + response.failure_text + ".");
        case HttpResponse::Failure::BadHeader: throw GenerationError(KEY_CHARACTERS);
        case HttpResponse::Failure::None: break;
    }
    if (response.status == 401) throw GenerationError(BAD_KEY);
    if (response.status == 429) throw GenerationError(RATE_LIMIT);
    if (response.status < 200 || response.status >= 300)
        throw GenerationError("Erro da API Anthropic (HTTP " + std::to_string(response.status) +
                              "): " + api_error_message(response.body));

    const Json answer = Json::parse(response.body, nullptr, false);
    if (answer.is_discarded() || !answer.is_object())
        throw GenerationError("Resposta inválida da API Anthropic: não é JSON.");
    const auto content = answer.find("content");
    if (content == answer.end() || !content->is_array() || content->empty()) throw GenerationError(EMPTY_ANSWER);
    const Json& first = (*content)[0];
    const auto text = first.is_object() ? first.find("text") : first.end();
    if (text == first.end() || !text->is_string() || text->get_ref<const std::string&>().empty())
        throw GenerationError(EMPTY_ANSWER);
    return text->get<std::string>();
}

Json generation_request_body(const PreparedMessage& message, const std::string& model) {
    Json body = Json::object();
    body["model"] = model;
    body["max_tokens"] = ClaudeGenerator::MAX_TOKENS;
    body["system"] = std::string(SYSTEM_PROMPT);
    Json turn = Json::object();
    turn["role"] = "user";
    turn["content"] = user_message_content(message);
    body["messages"] = Json::array({std::move(turn)});
    return body;
}

Json audited_request_body(const PreparedMessage& message, const std::string& model) {
    Json body = generation_request_body(message, model);
    std::size_t next = 0;
    for (Json& block : body["messages"][0]["content"]) {
        if (block["type"] != "image" || next >= message.screenshots.size()) continue;
        const PreparedScreenshot& shot = message.screenshots[next++];
        const QByteArray digest = QCryptographicHash::hash(
            QByteArrayView(shot.jpeg.data(), static_cast<qsizetype>(shot.jpeg.size())), QCryptographicHash::Sha256);
        block["source"]["data"] = "<imagem " + std::to_string(shot.number) + ": " + std::to_string(shot.width) + "x" +
                                  std::to_string(shot.height) + ", sha256 " + digest.toHex().toStdString() + ">";
    }
    return body;
}

std::string ClaudeGenerator::generate_script(const Recording& recording, const ProgressCallback& progress) {
    if (!has_client()) throw GenerationError(NO_KEY);
    if (recording.action_count() == 0) throw GenerationError(NO_ACTIONS);
    if (progress) progress("Construindo mensagem...");
    return generate_prepared(prepare_user_message(recording, select_screenshots(recording)), progress);
}

std::string ClaudeGenerator::generate_prepared(const PreparedMessage& message, const ProgressCallback& progress) {
    if (!has_client()) throw GenerationError(NO_KEY);
    _check_warnings.clear();
    const auto report = [&](const std::string& text) {
        if (progress) progress(text);
    };
    const std::string& model = _options.model;
    report("Enviando para Claude (" + model + ")...");
    const Json body = generation_request_body(message, model);
    const std::string answer = _request(body);

    report("Extraindo script da resposta...");
    const std::string script = extract_script(answer);

    report("Validando script gerado...");
    std::string repaired = fix_common_issues(script);
    const ScriptCheck check = validate_script(repaired);
    if (!check.valid) report("Aviso: " + std::to_string(check.issues.size()) + " problema(s) no script gerado");
    if (!_options.repair_with_dryrun) return repaired;
    return _repair_from_dryrun(body, std::move(repaired), report);
}

// At most one more request: the conversation so far, the script as the
// model's answer and the dry run's errors; the answer is kept only when its
// dry run passes or finds fewer errors. A failure of that request costs
// the repair, never the script.
std::string ClaudeGenerator::_repair_from_dryrun(const Json& body, std::string script,
                                                 const std::function<void(const std::string&)>& report) {
    // The check's word on the script that is returned is kept as well as said.
    const auto warn_of = [this, &report](const Findings& findings) {
        warn(findings, [this, &report](const std::string& message) {
            _check_warnings.push_back(message);
            report(message);
        });
    };
    const Findings first = examine(script, _options);
    if (!first.judged() || first.errors.empty()) {
        warn_of(first);
        return script;
    }

    report("Corrigindo o script com o resultado do dry run...");
    Json repair_body = body;
    Json answer_turn = Json::object();
    answer_turn["role"] = "assistant";
    answer_turn["content"] = "```robot\n" + script + "\n```";
    Json errors_turn = Json::object();
    errors_turn["role"] = "user";
    errors_turn["content"] = repair_request_text(first.errors);
    repair_body["messages"].push_back(std::move(answer_turn));
    repair_body["messages"].push_back(std::move(errors_turn));
    std::string answer;
    try {
        answer = _request(repair_body);
    } catch (const GenerationError& e) {
        report(std::string("Aviso: a correção do script falhou: ") + e.what());
        warn_of(first);
        return script;
    }

    std::string second = fix_common_issues(extract_script(answer));
    const Findings second_findings = examine(second, _options);
    const bool better = second_findings.judged() && second_findings.errors.size() < first.errors.size();
    if (!better) {
        report("Aviso: a correção não melhorou o script; mantido o primeiro");
        warn_of(first);
        return script;
    }
    if (const ScriptCheck check = validate_script(second); !check.valid)
        report("Aviso: " + std::to_string(check.issues.size()) + " problema(s) no script gerado");
    warn_of(second_findings);
    return second;
}

std::vector<ManifestStep> ClaudeGenerator::generate_steps_manifest(const std::string& script, const Recording&) const {
    return ombrix::generate_steps_manifest(script);
}

}  // namespace ombrix
