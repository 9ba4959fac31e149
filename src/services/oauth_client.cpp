#include "services/oauth_client.h"

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "models/json.h"
#include "services/http.h"
#include "utils/diagnostics.h"
#include "utils/text.h"

namespace ombrix {

namespace {

constexpr int LOGIN_URL_TIMEOUT_MS = 10'000;
// A connection gets this long to send its request, and may send this much:
// a client that connects and stalls, or never stops, cannot hold the wait.
constexpr int REQUEST_READ_MS = 3'000;
constexpr qint64 MAX_REQUEST_BYTES = 8 * 1024;

const char* SUCCESS_PAGE = R"(<!DOCTYPE html>
<html lang="pt-BR">
<head>
<meta charset="utf-8">
<title>Ombrix RPA Recorder</title>
<style>
body { font-family: 'Segoe UI', sans-serif; display: flex; justify-content: center; align-items: center;
       height: 100vh; margin: 0; background: #1a1a2e; color: #e0e0e0; text-align: center; }
h2 { color: #58d68d; }
</style>
</head>
<body>
<div>
<h2>Autenticado com sucesso!</h2>
<p>Pode fechar esta janela e voltar ao Recorder.</p>
<script>setTimeout(function () { window.close(); }, 2000);</script>
</div>
</body>
</html>
)";

struct Failure {
    std::string message;
};

// Form decoding of a query: "+" is a space, percent escapes decoded,
// parameters with empty values ignored; the first "token" counts.
std::string first_token(const QByteArray& query) {
    for (const QByteArray& pair : query.split('&')) {
        const auto eq = pair.indexOf('=');
        if (eq < 0) continue;
        QByteArray key = pair.left(eq), value = pair.mid(eq + 1);
        key.replace('+', ' ');
        value.replace('+', ' ');
        if (QByteArray::fromPercentEncoding(key) != "token") continue;
        const QByteArray decoded = QByteArray::fromPercentEncoding(value);
        if (!decoded.isEmpty()) return decoded.toStdString();
    }
    return {};
}

void answer(QTcpSocket& socket, int status, const char* reason, const QByteArray& body = {},
            const char* content_type = nullptr) {
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\n";
    if (content_type) response += QByteArray("Content-Type: ") + content_type + "\r\n";
    response += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    socket.write(response);
    socket.flush();
    socket.waitForBytesWritten(REQUEST_READ_MS);
    socket.disconnectFromHost();
}

// Reads one request from `socket` and answers it; the token when it was the
// callback with a token, nothing otherwise.
std::optional<std::string> handle(QTcpSocket& socket, std::chrono::steady_clock::time_point give_up) {
    using namespace std::chrono;
    QByteArray request;
    while (!request.contains("\r\n\r\n") && request.size() < MAX_REQUEST_BYTES) {
        const auto left = duration_cast<milliseconds>(give_up - steady_clock::now()).count();
        if (left <= 0 || !socket.waitForReadyRead(static_cast<int>(std::min<long long>(left, REQUEST_READ_MS)))) break;
        request += socket.read(MAX_REQUEST_BYTES - request.size());
    }
    const QByteArray line = request.left(request.indexOf("\r\n"));
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() < 2 || !request.contains("\r\n\r\n")) {
        answer(socket, 400, "Bad Request");
        return std::nullopt;
    }
    if (parts[0] != "GET") {
        answer(socket, 405, "Method Not Allowed");
        return std::nullopt;
    }
    const QByteArray target = parts[1];
    const auto question = target.indexOf('?');
    const QByteArray path = question < 0 ? target : target.left(question);
    const std::string token = question < 0 ? std::string() : first_token(target.mid(question + 1));
    if (path != "/callback" || token.empty()) {
        answer(socket, 400, "Bad Request");
        return std::nullopt;
    }
    answer(socket, 200, "OK", QByteArray(SUCCESS_PAGE), "text/html; charset=utf-8");
    return token;
}

std::string login_url(const std::string& platform, const std::string& callback) {
    const HttpResponse response =
        http_request({"GET",
                      platform + "/api/auth/microsoft/login-url?returnUrl=" +
                          QUrl::toPercentEncoding(QString::fromStdString(callback)).toStdString(),
                      {},
                      {},
                      LOGIN_URL_TIMEOUT_MS});
    if (response.failure == HttpResponse::Failure::Connection) throw Failure{"Não foi possível conectar à plataforma."};
    if (response.failure == HttpResponse::Failure::Timeout)
        throw std::runtime_error("a plataforma não respondeu em 10 s");
    if (response.status >= 400) throw std::runtime_error("HTTP " + std::to_string(response.status));
    const Json body = Json::parse(response.body, nullptr, false);
    if (!body.is_object()) throw std::runtime_error("a resposta da plataforma não é um objeto JSON");
    const auto url = body.find("loginUrl");
    if (url == body.end() || !url->is_string() || url->get_ref<const std::string&>().empty())
        throw Failure{"API não retornou loginUrl."};
    return url->get<std::string>();
}

}  // namespace

void OAuthClient::set_url_opener(UrlOpener opener) {
    _open_url = std::move(opener);
}

std::string OAuthClient::_extract_email(const std::string& token) {
    const auto first = token.find('.');
    if (first == std::string::npos) return {};
    const auto second = token.find('.', first + 1);
    QByteArray payload = QByteArray::fromStdString(token.substr(first + 1, second - first - 1));
    while (payload.endsWith('=')) payload.chop(1);
    while (payload.size() % 4 != 0) payload.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(
        payload, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return {};
    const Json claims = Json::parse(decoded.decoded.toStdString(), nullptr, false);
    if (!claims.is_object()) return {};
    for (const char* key : {"email", "sub"}) {
        const auto value = claims.find(key);
        if (value != claims.end()) return value->is_string() ? value->get<std::string>() : std::string();
    }
    return {};
}

void OAuthClient::_do_auth(const std::string& platform_url, const SuccessCallback& on_success,
                           const ErrorCallback& on_error) const {
    const std::string platform = without_trailing_slashes(platform_url);
    std::string token;
    // The server lives only as long as this attempt, whatever the outcome:
    // its destructor closes the port.
    QTcpServer server;
    try {
        if (!server.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error(server.errorString().toStdString());
        const int port = server.serverPort();
        const std::string callback = "http://localhost:" + std::to_string(port) + "/callback";
        const std::string url = login_url(platform, callback);

        diagnostic_line("[OAUTH] Opening browser, callback on port " + std::to_string(port));
        if (_open_url) _open_url(url);

        using namespace std::chrono;
        const auto deadline = steady_clock::now() + milliseconds(timing.limit_ms);
        while (token.empty() && steady_clock::now() < deadline) {
            const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
            if (!server.waitForNewConnection(static_cast<int>(std::min<long long>(left, timing.wait_ms)))) continue;
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            if (!socket) continue;
            if (auto received = handle(*socket, deadline)) token = std::move(*received);
        }
        server.close();
    } catch (const Failure& failure) {
        server.close();
        on_error(failure.message);
        return;
    } catch (const std::exception& e) {
        server.close();
        diagnostic_line(std::string("[OAUTH] Error: ") + e.what());
        on_error(std::string("Erro: ") + e.what());
        return;
    }
    if (token.empty()) {
        on_error("Autenticação expirou (120s).");
        return;
    }
    const std::string email = _extract_email(token);
    diagnostic_line("[OAUTH] Authenticated: " + email);
    on_success(token, email);
}

void OAuthClient::authenticate(const std::string& platform_url, SuccessCallback on_success, ErrorCallback on_error) {
    // Detached: an attempt still waiting for the browser never delays exit.
    // The thread works on its own copy of the client, so it does not depend
    // on this object living on.
    std::thread([client = *this, platform_url, on_success = std::move(on_success), on_error = std::move(on_error)] {
        client._do_auth(platform_url, on_success, on_error);
    }).detach();
}

}  // namespace ombrix
