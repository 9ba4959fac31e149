#include "services/oauth_client.h"

#include <QByteArray>
#include <QEventLoop>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "models/json.h"
#include "platform/socket_owner.h"
#include "services/http.h"
#include "utils/background_work.h"
#include "utils/diagnostics.h"
#include "utils/text.h"
#include "utils/utf8.h"

namespace ombrix {

namespace {

constexpr int LOGIN_URL_TIMEOUT_MS = 10'000;
// A connection gets this long to send its request, and may send this much:
// a client that connects and stalls, or never stops, cannot hold the wait.
constexpr int REQUEST_READ_MS = 3'000;
// A token of up to MAX_TOKEN_BYTES fits, with the request line and headers.
constexpr qsizetype MAX_TOKEN_BYTES = 64 * 1024;
constexpr qint64 MAX_REQUEST_BYTES = MAX_TOKEN_BYTES + 16 * 1024;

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
// parameters with empty values ignored; the first of each name counts. A
// "?" also separates parameters: a platform that appends "?token=..." to a
// return address that already has "?state=..." gives "state=S?token=T".
std::map<QByteArray, QByteArray> query_parameters(QByteArray query) {
    std::map<QByteArray, QByteArray> parameters;
    query.replace('?', '&');
    for (const QByteArray& pair : query.split('&')) {
        const auto eq = pair.indexOf('=');
        if (eq < 0) continue;
        QByteArray key = pair.left(eq), value = pair.mid(eq + 1);
        key.replace('+', ' ');
        value.replace('+', ' ');
        const QByteArray decoded = QByteArray::fromPercentEncoding(value);
        if (!decoded.isEmpty()) parameters.emplace(QByteArray::fromPercentEncoding(key), decoded);
    }
    return parameters;
}

// Compares in time that depends on the length only, so that the answers'
// timing tells nothing about how much of a guessed state was right.
bool same_secret(const QByteArray& a, const std::string& b) {
    if (static_cast<std::size_t>(a.size()) != b.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < b.size(); ++i)
        difference |= static_cast<unsigned char>(a[static_cast<qsizetype>(i)] ^ b[i]);
    return difference == 0;
}

// A token travels in headers and is stored: visible ASCII only, and not
// without end.
bool plausible_token(const QByteArray& token) {
    return token.size() <= MAX_TOKEN_BYTES &&
           std::all_of(token.begin(), token.end(), [](char ch) { return ch > ' ' && ch < 0x7F; });
}

// Invisible format characters (a right-to-left override can make
// "moc.evil@ana" read as an e-mail of ours) written as "\u202e".
std::string with_format_characters_escaped(const std::string& text) {
    std::string out;
    for (const char32_t c : QString::fromStdString(text).toStdU32String()) {
        if (QChar::category(c) == QChar::Other_Format) {
            char escape[16];
            std::snprintf(escape, sizeof escape, c > 0xFFFF ? "\\U%08x" : "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else {
            out += QString::fromUcs4(&c, 1).toStdString();
        }
    }
    return out;
}

// 128 random bits from the system's secure generator, base64url.
std::string new_state() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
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

struct Callback {
    enum class Kind { Stray, Token, BadToken } kind = Kind::Stray;
    std::string token;
};

// Answers one request read from `socket` (all of it, or what came before
// its connection ran out of time). Only a GET of /callback that carries
// this attempt's state and a token counts; everything else is answered 400
// (405 for other methods) and the wait goes on.
Callback respond(QTcpSocket& socket, const QByteArray& request, const std::string& state) {
    const QByteArray line = request.left(request.indexOf("\r\n"));
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() < 2 || !request.contains("\r\n\r\n")) {
        answer(socket, 400, "Bad Request");
        return {};
    }
    if (parts[0] != "GET") {
        answer(socket, 405, "Method Not Allowed");
        return {};
    }
    const QByteArray target = parts[1];
    const auto question = target.indexOf('?');
    const QByteArray path = question < 0 ? target : target.left(question);
    const auto parameters =
        question < 0 ? std::map<QByteArray, QByteArray>{} : query_parameters(target.mid(question + 1));
    const auto given_state = parameters.find("state");
    const auto token = parameters.find("token");
    if (path != "/callback" || given_state == parameters.end() || !same_secret(given_state->second, state) ||
        token == parameters.end()) {
        answer(socket, 400, "Bad Request");
        return {};
    }
    if (!plausible_token(token->second)) {
        answer(socket, 400, "Bad Request");
        return {Callback::Kind::BadToken, {}};
    }
    answer(socket, 200, "OK", QByteArray(SUCCESS_PAGE), "text/html; charset=utf-8");
    return {Callback::Kind::Token, token->second.toStdString()};
}

// A connection being read: each has its own buffer and its own
// REQUEST_READ_MS, all served side by side on the attempt's event loop, so
// that no client that stalls can keep another waiting.
struct Connection {
    std::unique_ptr<QTcpSocket> socket;
    QByteArray request;
    std::chrono::steady_clock::time_point deadline;
};

// The account behind a connection to the callback: the address with its
// state is readable by every account on the machine (the browser's command
// line), so only a connection made by this user's own processes is heard.
SocketOwner owner_of(const QTcpSocket& socket) {
    const auto endpoint = [](const QHostAddress& address, quint16 port) -> std::optional<TcpEndpoint> {
        bool v4 = false;
        const quint32 ip4 = address.toIPv4Address(&v4);
        if (v4) return ipv4_endpoint(ip4, port);
        if (address.protocol() != QAbstractSocket::IPv6Protocol) return std::nullopt;
        const Q_IPV6ADDR ip6 = address.toIPv6Address();
        std::array<std::uint8_t, 16> bytes{};
        std::copy(ip6.c, ip6.c + 16, bytes.begin());
        return ipv6_endpoint(bytes, port);
    };
    const auto peer = endpoint(socket.peerAddress(), socket.peerPort());
    const auto local = endpoint(socket.localAddress(), socket.localPort());
    if (!peer || !local) return {SocketOwner::Kind::Unknown, "the connection has no TCP address"};
    return connection_owner(*peer, *local);
}

// Connections open at once; when more come, the oldest gives way.
constexpr std::size_t MAX_OPEN_CONNECTIONS = 64;

// Listens on both loopback addresses with one port, so that a browser that
// tries "localhost" as ::1 first reaches this program and not another one
// listening there. A port whose ::1 side is taken is given up for another;
// a machine without IPv6 loopback is served on 127.0.0.1 alone.
int listen_on_loopback(QTcpServer& v4, QTcpServer& v6) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (!v4.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error(v4.errorString().toStdString());
        const quint16 port = v4.serverPort();
        if (v6.listen(QHostAddress::LocalHostIPv6, port)) return port;
        if (v6.serverError() != QAbstractSocket::AddressInUseError) return port;
        v4.close();
    }
    throw std::runtime_error("nenhuma porta livre em 127.0.0.1 e ::1");
}

// The sign-in page goes to the browser command (and on Windows to the
// shell): only an absolute https address, or http to this machine, is
// opened. The identity provider's page is on another origin than the
// platform, so the origin is not compared. A string that starts with "-"
// would be taken as an option, one with blanks or control characters as
// several words or lines; file:, javascript:, UNC paths, other protocols
// and relative addresses would open something else than a web page.
bool acceptable_login_url(const std::string& text) {
    if (text.empty() || text.front() == '-') return false;
    if (std::any_of(text.begin(), text.end(),
                    [](char ch) { return static_cast<unsigned char>(ch) <= ' ' || ch == 0x7F; }))
        return false;
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == "https") return true;
    if (scheme != "http") return false;
    const QHostAddress host(url.host());
    return url.host().compare("localhost", Qt::CaseInsensitive) == 0 || (!host.isNull() && host.isLoopback());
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
    if (response.failure != HttpResponse::Failure::None) throw std::runtime_error(response.failure_text);
    if (response.status >= 400) throw std::runtime_error("HTTP " + std::to_string(response.status));
    const Json body = Json::parse(response.body, nullptr, false);
    if (!body.is_object()) throw std::runtime_error("a resposta da plataforma não é um objeto JSON");
    const auto url = body.find("loginUrl");
    if (url == body.end() || !url->is_string() || url->get_ref<const std::string&>().empty())
        throw Failure{"API não retornou loginUrl."};
    if (!acceptable_login_url(url->get_ref<const std::string&>()))
        throw Failure{"Erro: a plataforma devolveu um endereço de autenticação inválido"};
    return url->get<std::string>();
}

// What the address callback hears of the browser: Started or NotStarted
// once, then Failed when the browser's command fails, whichever comes
// first, and nothing once the attempt is over.
class BrowserNotice {
public:
    explicit BrowserNotice(OAuthClient::AddressCallback on_address) : _on_address(std::move(on_address)) {}

    void announce(const std::string& url, bool started) {
        std::lock_guard guard(_lock);
        if (!_on_address) return;
        _on_address(url, started ? OAuthClient::Browser::Started : OAuthClient::Browser::NotStarted);
        _announced = true;
        if (_failed_early) _on_address(url, OAuthClient::Browser::Failed);
    }

    void browser_failed(const std::string& url) {
        diagnostic_line("[OAUTH] The browser's command failed");
        std::lock_guard guard(_lock);
        if (_closed || !_on_address) return;
        if (!_announced) {
            _failed_early = true;
            return;
        }
        _on_address(url, OAuthClient::Browser::Failed);
    }

    void close() {
        std::lock_guard guard(_lock);
        _closed = true;
    }

private:
    std::mutex _lock;
    OAuthClient::AddressCallback _on_address;
    bool _announced = false, _failed_early = false, _closed = false;
};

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
        if (value == claims.end()) continue;
        std::string text = value->is_string() ? value->get<std::string>() : std::string();
        // It is shown and saved: a claim with control characters (a line
        // break would plant lines in .env) is not taken.
        if (has_control_characters(text)) return {};
        return with_format_characters_escaped(text);
    }
    return {};
}

void OAuthClient::_do_auth(const std::string& platform_url, const SuccessCallback& on_success,
                           const ErrorCallback& on_error, const AddressCallback& on_address) const {
    const std::string platform = without_trailing_slashes(platform_url);
    // A browser's failure is told only while this attempt runs, and after
    // its address.
    const auto notice = std::make_shared<BrowserNotice>(on_address);
    const struct Closing {
        std::shared_ptr<BrowserNotice> notice;
        ~Closing() { notice->close(); }
    } closing{notice};
    std::string token;
    // Made first: on a thread that Qt did not start, the event loop brings
    // the thread's event dispatcher, without which the servers would never
    // hear of a connection.
    QEventLoop loop;
    // The servers live only as long as this attempt, whatever the outcome:
    // their destructors close the port.
    QTcpServer v4, v6;
    try {
        const int port = listen_on_loopback(v4, v6);
        // Only the browser that this attempt sends to the platform learns
        // the state; a callback without it is not ours.
        const std::string state = new_state();
        const std::string callback = "http://localhost:" + std::to_string(port) + "/callback?state=" + state;
        const std::string url = login_url(platform, callback);

        diagnostic_line("[OAUTH] Opening browser, callback on port " + std::to_string(port));
        const bool started = _open_url && _open_url(url, [notice, url] { notice->browser_failed(url); });
        if (!started) diagnostic_line("[OAUTH] No browser could be started");
        notice->announce(url, started);

        using namespace std::chrono;
        const auto deadline = steady_clock::now() + milliseconds(timing.limit_ms);
        QTimer wake;
        wake.setSingleShot(true);
        QObject::connect(&wake, &QTimer::timeout, &loop, &QEventLoop::quit);
        for (QTcpServer* server : {&v4, &v6})
            QObject::connect(server, &QTcpServer::newConnection, &loop, &QEventLoop::quit);
        std::vector<Connection> open;
        while (token.empty() && steady_clock::now() < deadline) {
            for (QTcpServer* server : {&v4, &v6}) {
                while (QTcpSocket* accepted = server->nextPendingConnection()) {
                    std::unique_ptr<QTcpSocket> socket(accepted);
                    // Before a byte of it is read.
                    if (const SocketOwner owner = owner_of(*socket); owner.kind != SocketOwner::Kind::Same) {
                        diagnostic_line(owner.kind == SocketOwner::Kind::Other
                                            ? "[OAUTH] refused a connection from another account (" + owner.detail + ")"
                                            : "[OAUTH] refused a connection whose account could not be found (" +
                                                  owner.detail + ")");
                        answer(*socket, 403, "Forbidden");
                        continue;
                    }
                    if (open.size() >= MAX_OPEN_CONNECTIONS) open.erase(open.begin());
                    QObject::connect(socket.get(), &QTcpSocket::readyRead, &loop, &QEventLoop::quit);
                    QObject::connect(socket.get(), &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
                    open.push_back({std::move(socket),
                                    {},
                                    std::min(deadline, steady_clock::now() + milliseconds(REQUEST_READ_MS))});
                }
            }
            auto next_wake = deadline;
            for (auto it = open.begin(); it != open.end() && token.empty();) {
                Connection& connection = *it;
                if (connection.request.size() < MAX_REQUEST_BYTES)
                    connection.request += connection.socket->read(MAX_REQUEST_BYTES - connection.request.size());
                const bool complete =
                    connection.request.contains("\r\n\r\n") || connection.request.size() >= MAX_REQUEST_BYTES;
                const bool gone = connection.socket->state() != QAbstractSocket::ConnectedState;
                if (!complete && !gone && steady_clock::now() < connection.deadline) {
                    next_wake = std::min(next_wake, connection.deadline);
                    ++it;
                    continue;
                }
                Callback received = respond(*connection.socket, connection.request, state);
                it = open.erase(it);
                // Answered 400; the real callback may still come.
                if (received.kind == Callback::Kind::BadToken)
                    diagnostic_line("[OAUTH] refused a callback whose token is not a token");
                if (received.kind == Callback::Kind::Token) token = std::move(received.token);
            }
            if (!token.empty() || v4.hasPendingConnections() || v6.hasPendingConnections()) continue;
            const auto left = duration_cast<milliseconds>(next_wake - steady_clock::now()).count();
            wake.start(static_cast<int>(std::clamp<long long>(left + 1, 0, timing.wait_ms)));
            loop.exec();
            wake.stop();
        }
        v4.close();
        v6.close();
    } catch (const Failure& failure) {
        v4.close();
        v6.close();
        on_error(failure.message);
        return;
    } catch (const std::exception& e) {
        v4.close();
        v6.close();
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

void OAuthClient::authenticate(const std::string& platform_url, SuccessCallback on_success, ErrorCallback on_error,
                               AddressCallback on_address) {
    // Detached: an attempt still waiting for the browser never delays exit.
    // The thread works on its own copy of the client, so it does not depend
    // on this object living on.
    start_background_work(
        [client = *this, platform_url, on_success = std::move(on_success), on_error = std::move(on_error),
         on_address = std::move(on_address)] { client._do_auth(platform_url, on_success, on_error, on_address); });
}

}  // namespace ombrix
