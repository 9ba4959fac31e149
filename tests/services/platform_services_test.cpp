#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <future>
#include <thread>

#include "../lib/loopback_server.h"
#include "services/oauth_client.h"
#include "services/platform_client.h"

namespace ombrix {
namespace {

// base64url of a JSON payload, without padding, as JWTs carry it.
std::string jwt(const std::string& payload) {
    return "eyJhbGciOiJIUzI1NiJ9." +
           QByteArray::fromStdString(payload)
               .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
               .toStdString() +
           ".sig";
}

TEST(ExtractEmailTest, Cases) {
    const std::pair<std::string, std::string> cases[] = {
        {jwt(R"({"email":"ana@ex.com","sub":"s1"})"), "ana@ex.com"},
        {jwt(R"({"sub":"s1"})"), "s1"},
        {jwt(R"({"email":"","sub":"s1"})"), ""},
        {jwt(R"({"name":"x"})"), ""},
        {jwt(R"({"email":"ção@ex.com"})"), "ção@ex.com"},
        {"eyJhbGciOiJIUzI1NiJ9." + std::string("eyJzdWIiOiJhYmMifQ==") + ".s", "abc"},  // padded
        {"eyJhbGciOiJIUzI1NiJ9." + std::string("eyJzdWIiOiJhYiJ9") + ".s", "ab"},       // length multiple of 4
        {"no-dots", ""},
        {"a.!!!.c", ""},
        {jwt("[1,2]"), ""},
    };
    for (const auto& [token, email] : cases) EXPECT_EQ(OAuthClient::_extract_email(token), email) << token;
}

// The platform as the sign-in sees it: the login-URL endpoint, Microsoft's
// sign-in page and the front end, each redirecting to the next.
class FakePlatform : public LoopbackServer {
public:
    explicit FakePlatform(std::string jwt_token) : token(std::move(jwt_token)) {
        server.Get("/api/auth/microsoft/login-url", [this](const httplib::Request& r, httplib::Response& res) {
            return_urls.push_back(r.get_param_value("returnUrl"));
            targets.push_back(r.target);
            res.set_content(login_url_body.empty() ? R"({"loginUrl": ")" + url() + "/microsoft?returnUrl=" +
                                                         httplib::detail::encode_query_param(return_urls.back()) + "\"}"
                                                   : login_url_body,
                            "application/json");
            if (status) res.status = status;
        });
        server.Get("/microsoft", [this](const httplib::Request& r, httplib::Response& res) {
            res.set_redirect(url() + "/auth/callback?token=" + this->token +
                             "&returnUrl=" + httplib::detail::encode_query_param(r.get_param_value("returnUrl")));
        });
        server.Get("/auth/callback", [](const httplib::Request& r, httplib::Response& res) {
            res.set_redirect(r.get_param_value("returnUrl") + "?token=" + r.get_param_value("token"));
        });
        server.Post("/api/automations", [this](const httplib::Request& r, httplib::Response& res) {
            uploads.push_back(r);
            res.status = upload_status;
            res.set_content(upload_body, "application/json");
        });
        start();
    }
    ~FakePlatform() { stop(); }

    std::string token;
    std::string login_url_body;
    int status = 0;
    std::vector<std::string> return_urls, targets;
    std::vector<httplib::Request> uploads;
    int upload_status = 201;
    std::string upload_body = R"({"id": "auto-42"})";
};

struct Result {
    bool ok = false;
    std::string token, email, message;
    std::vector<std::string> opened;
};

// Runs one attempt; `browse` plays the browser with the URL it was given.
Result sign_in(const std::string& platform, const std::function<void(const std::string&)>& browse) {
    OAuthClient client;
    client.timing = {3000, 200};
    Result result;
    std::vector<std::thread> browsers;
    client.set_url_opener([&](const std::string& url) {
        result.opened.push_back(url);
        browsers.emplace_back(browse, url);
    });
    client._do_auth(
        platform,
        [&](const std::string& t, const std::string& e) {
            result.ok = true;
            result.token = t;
            result.email = e;
        },
        [&](const std::string& m) { result.message = m; });
    for (auto& b : browsers) b.join();
    return result;
}

// A browser that follows every redirect.
void follow(const std::string& url) {
    const auto scheme_end = url.find("//") + 2;
    const auto path_start = url.find('/', scheme_end);
    httplib::Client client(url.substr(0, path_start));
    client.set_follow_location(true);
    client.set_connection_timeout(5);
    client.Get(url.substr(path_start).c_str());
}

TEST(SignInTest, BrowserBringsTheTokenBack) {
    const std::string token = jwt(R"({"email":"ana@ex.com"})");
    FakePlatform platform(token);
    const Result result = sign_in(platform.url() + "//", follow);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.token, token);
    EXPECT_EQ(result.email, "ana@ex.com");
    ASSERT_EQ(platform.targets.size(), 1u);
    EXPECT_EQ(platform.targets[0].substr(0, 50), "/api/auth/microsoft/login-url?returnUrl=http%3A%2F");
    EXPECT_EQ(platform.return_urls[0].substr(0, 17), "http://localhost:");
    EXPECT_EQ(platform.return_urls[0].substr(platform.return_urls[0].size() - 9), "/callback");
}

// Stray requests are answered 400 and the wait goes on; a stalled connection
// does not hold it; the callback page is served; the port is free after.
TEST(SignInTest, StrayRequestsAndStalledClients) {
    FakePlatform platform("tok.en");
    std::vector<int> statuses;
    std::string page;
    int port = 0;
    const Result result = sign_in(platform.url(), [&](const std::string& url) {
        port = std::stoi(url.substr(url.find("localhost%3A") + 12));
        httplib::Client local("127.0.0.1", port);
        for (const char* target : {"/favicon.ico", "/callback", "/callback?token=", "/other?token=abc"})
            statuses.push_back(local.Get(target)->status);
        statuses.push_back(local.Post("/callback?token=abc", "", "text/plain")->status);
        const auto ok = local.Get("/callback?token=first&token=second");
        statuses.push_back(ok->status);
        page = ok->body;
    });
    EXPECT_EQ(statuses, (std::vector<int>{400, 400, 400, 400, 405, 200}));
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.token, "first");
    EXPECT_EQ(result.email, "");
    EXPECT_NE(page.find("Autenticado com sucesso!"), std::string::npos);
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    QTcpServer again;
    EXPECT_TRUE(again.listen(QHostAddress::LocalHost, static_cast<quint16>(port))) << "port still taken";
}

TEST(SignInTest, Failures) {
    {
        FakePlatform platform("t");
        platform.login_url_body = R"({"other": 1})";
        const Result result = sign_in(platform.url(), follow);
        EXPECT_EQ(result.message, "API não retornou loginUrl.");
        EXPECT_TRUE(result.opened.empty());
    }
    {
        FakePlatform platform("t");
        platform.status = 500;
        EXPECT_EQ(sign_in(platform.url(), follow).message, "Erro: HTTP 500");
    }
    {
        FakePlatform platform("t");
        platform.login_url_body = "[1]";
        EXPECT_EQ(sign_in(platform.url(), follow).message, "Erro: a resposta da plataforma não é um objeto JSON");
    }
    EXPECT_EQ(sign_in("http://127.0.0.1:1", follow).message, "Não foi possível conectar à plataforma.");
    {
        // A browser that connects and never sends its request, then nothing.
        FakePlatform platform("t");
        const auto start = std::chrono::steady_clock::now();
        const Result result = sign_in(platform.url(), [](const std::string& url) {
            QTcpSocket socket;
            socket.connectToHost("127.0.0.1",
                                 static_cast<quint16>(std::stoi(url.substr(url.find("localhost%3A") + 12))));
            socket.waitForConnected(1000);
            socket.write("GET /call");
            socket.waitForBytesWritten(1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(3500));
        });
        EXPECT_EQ(result.message, "Autenticação expirou (120s).");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    }
}

TEST(PlatformClientTest, PayloadHeadersAndFailures) {
    FakePlatform platform("t");
    PlatformClient client;
    EXPECT_FALSE(client.is_configured());
    client.configure(platform.url() + "///", "");
    EXPECT_FALSE(client.is_configured());
    client.configure("", "jwt");
    EXPECT_FALSE(client.is_configured());
    client.configure(platform.url() + "///", "jwt-123");
    EXPECT_TRUE(client.is_configured());
    EXPECT_EQ(client.base_url(), platform.url());

    const Json steps = Json::array({Json{{"id", "a"}, {"name", "A"}, {"type", "action"}, {"index", 0}}});
    const Json answer = client.create_automation("Nome", "", "*** Tasks ***\n", steps);
    EXPECT_EQ(answer["id"], "auto-42");
    ASSERT_EQ(platform.uploads.size(), 1u);
    EXPECT_EQ(platform.uploads[0].get_header_value("Authorization"), "Bearer jwt-123");
    EXPECT_EQ(platform.uploads[0].get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(platform.uploads[0].body,
              R"({"name":"Nome","description":"","type":"desktop","scheduleType":"manual","status":"active",)"
              R"("monitoringType":"internal","configuration":{"desktop":{"robotScript":"*** Tasks ***\n",)"
              R"("steps":[{"id":"a","name":"A","type":"action","index":0}]},"timeout":120}})");

    const Json variables =
        Json::array({Json{{"name", "cpf"}, {"label", "Cpf"}, {"type", "config"}, {"required", true}}});
    client.create_automation("N", "d", "s", Json::array(), variables);
    EXPECT_EQ(Json::parse(platform.uploads[1].body)["variableSchema"], variables);
    client.create_automation("N", "d", "s", Json::array(), Json::array());
    EXPECT_FALSE(Json::parse(platform.uploads[2].body).contains("variableSchema"));

    platform.upload_status = 403;
    platform.upload_body = R"({"message": "forbidden"})";
    EXPECT_THROW(client.create_automation("N", "", "s", Json::array()), PlatformError);
    platform.upload_status = 201;
    platform.upload_body = "";
    EXPECT_THROW(client.create_automation("N", "", "s", Json::array()), PlatformError);
    client.configure("http://127.0.0.1:1", "jwt");
    EXPECT_THROW(client.create_automation("N", "", "s", Json::array()), PlatformError);
}

}  // namespace
}  // namespace ombrix
