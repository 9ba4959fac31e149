#include <gtest/gtest.h>

#include <unistd.h>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <regex>
#include <thread>

#include "../lib/fake_platform.h"
#include "../lib/loopback_server.h"
#include "models/json.h"
#include "platform/socket_owner.h"
#include "platform/url_opener.h"
#include "services/oauth_client.h"
#include "services/platform_client.h"
#include "utils/diagnostics.h"

namespace ombrix {
namespace {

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

struct Result {
    bool ok = false;
    std::string token, email, message;
    std::vector<std::string> opened;
};

// Runs one attempt; `browse` plays the browser with the URL it was given.
// `answered` runs once the attempt has given its answer, before the
// browsers are waited for.
Result sign_in(const std::string& platform, const std::function<void(const std::string&)>& browse,
               OAuthClient::Timing timing = {3000, 200}, const std::function<void()>& answered = {}) {
    OAuthClient client;
    client.timing = timing;
    Result result;
    std::vector<std::thread> browsers;
    client.set_url_opener([&](const std::string& url, const std::function<void()>&) {
        result.opened.push_back(url);
        browsers.emplace_back(browse, url);
        return true;
    });
    client._do_auth(
        platform,
        [&](const std::string& t, const std::string& e) {
            result.ok = true;
            result.token = t;
            result.email = e;
        },
        [&](const std::string& m) { result.message = m; });
    if (answered) answered();
    for (auto& b : browsers) b.join();
    return result;
}

// The browser's command as a real process: one that starts and then fails
// is told (after it ran, with none of the hidden names in its environment);
// one that cannot start is refused at once.
TEST(UrlOpenerTest, ABrowserCommandThatFailsIsTold) {
    const std::string seen = ::testing::TempDir() + "browser-env-" + std::to_string(getpid());
    ::setenv("OMBRIX_TEST_HIDDEN", "segredo", 1);
    hide_from_children([](std::string_view name) { return name == "OMBRIX_TEST_HIDDEN"; });
    ::setenv("BROWSER", ("sh -c \"env > " + seen + "; exit 3\" sh").c_str(), 1);
    std::promise<void> failed;
    auto told = failed.get_future();
    EXPECT_TRUE(open_url("http://localhost:1/login", [&] { failed.set_value(); }));
    ASSERT_EQ(told.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    std::ifstream written(seen);
    const std::string environment{std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>()};
    EXPECT_NE(environment.find("BROWSER="), std::string::npos) << environment;
    EXPECT_EQ(environment.find("OMBRIX_TEST_HIDDEN"), std::string::npos) << environment;

    ::setenv("BROWSER", "/nao/existe/navegador", 1);
    EXPECT_FALSE(open_url("http://localhost:1/login", [] { ADD_FAILURE() << "told of a command that never ran"; }));
    ::unsetenv("BROWSER");
    ::unsetenv("OMBRIX_TEST_HIDDEN");
    hide_from_children({});
    std::remove(seen.c_str());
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
    // The return address carries a fresh random state (128 bits, base64url).
    const std::regex return_url(R"(http://localhost:\d+/callback\?state=[A-Za-z0-9_-]{22})");
    EXPECT_TRUE(std::regex_match(platform.return_urls[0], return_url)) << platform.return_urls[0];
    const Result again = sign_in(platform.url(), follow);
    ASSERT_TRUE(again.ok) << again.message;
    EXPECT_NE(platform.return_urls[1].substr(platform.return_urls[1].find("state=")),
              platform.return_urls[0].substr(platform.return_urls[0].find("state=")));
}

// The return address the browser was sent with, taken from the login URL.
std::string return_address(const std::string& login_url) {
    const auto at = login_url.find("returnUrl=") + 10;
    return QByteArray::fromPercentEncoding(QByteArray::fromStdString(login_url.substr(at))).toStdString();
}

// The callback the sign-in waits on: its port, and its path with the
// attempt's state.
struct Callback {
    std::string port;
    std::string path;
};
Callback callback_of(const std::string& login_url) {
    const std::string back = return_address(login_url);
    const auto host = back.find("localhost:") + 10;
    return {back.substr(host, back.find("/callback") - host), back.substr(back.find("/callback"))};
}

// Only the callback with this attempt's state counts: stray requests, a
// wrong or missing state and other methods are answered and the wait goes
// on; a stalled connection does not hold it; the port is free after.
TEST(SignInTest, OnlyTheCallbackWithItsOwnStateCounts) {
    FakePlatform platform("tok.en");
    std::vector<int> statuses;
    std::string page;
    int port = 0;
    const Result result = sign_in(platform.url(), [&](const std::string& url) {
        const std::string back = return_address(url);
        port = std::stoi(back.substr(back.find("localhost:") + 10));
        const std::string state = back.substr(back.find("state=") + 6);
        std::string wrong = state;
        wrong[0] = wrong[0] == 'A' ? 'B' : 'A';
        httplib::Client local("127.0.0.1", port);
        for (const std::string& target : std::vector<std::string>{
                 "/favicon.ico", "/callback", "/callback?token=abc", "/callback?state=" + state,
                 "/callback?state=" + state + "&token=", "/callback?state=" + wrong + "&token=thief",
                 "/callback?state=" + state.substr(1) + "&token=thief", "/other?state=" + state + "&token=abc"})
            statuses.push_back(local.Get(target)->status);
        statuses.push_back(local.Post("/callback?state=" + state + "&token=abc", "", "text/plain")->status);
        const auto ok = local.Get("/callback?state=" + state + "&token=first&token=second");
        statuses.push_back(ok->status);
        page = ok->body;
    });
    EXPECT_EQ(statuses, (std::vector<int>{400, 400, 400, 400, 400, 400, 400, 400, 405, 200}));
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.token, "first");
    EXPECT_EQ(result.email, "");
    EXPECT_NE(page.find("Autenticado com sucesso!"), std::string::npos);
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    QTcpServer again;
    EXPECT_TRUE(again.listen(QHostAddress::LocalHost, static_cast<quint16>(port))) << "port still taken";
}

// The forms a platform may bring the browser back with, over both loopback
// addresses.
TEST(SignInTest, CallbackFormsAndTokensThatAreRefused) {
    struct Case {
        const char* name;
        std::string host;    // where the browser connects
        std::string suffix;  // after "state=STATE"
        bool ok;
        std::string token_or_message;
    };
    const std::string token = jwt(R"({"email":"ana@ex.com\nBROWSER=evil"})");
    const std::string large = "eyJhbGciOiJIUzI1NiJ9." + std::string(64 * 1024 - 23, 'a') + ".s";
    ASSERT_EQ(large.size(), 64u * 1024);
    const Case cases[] = {
        {"appended ?token=", "127.0.0.1", "?token=" + token, true, token},
        {"over ::1", "::1", "&token=abc", true, "abc"},
        {"a token of 64 KiB", "127.0.0.1", "&token=" + large, true, large},
        // Refused with 400; the wait goes on and the next callback counts.
        {"token with CR LF", "127.0.0.1", "&token=abc%0D%0ASet-Cookie:x", false, ""},
        {"token with a blank", "127.0.0.1", "&token=a%20b", false, ""},
        {"a token over 64 KiB", "127.0.0.1", "&token=" + large + "b", false, ""},
    };
    for (const auto& c : cases) {
        FakePlatform platform("unused");
        bool thief_refused = false;
        int status = 0;
        const Result result = sign_in(platform.url(), [&](const std::string& url) {
            const std::string back = return_address(url);
            const int port = std::stoi(back.substr(back.find("localhost:") + 10));
            // Nobody else gets the other loopback address on the same port.
            QTcpServer thief;
            thief_refused = !thief.listen(QHostAddress::LocalHostIPv6, static_cast<quint16>(port));
            httplib::Client local(c.host, port);
            const std::string callback = back.substr(back.find("/callback"));
            if (const auto answer = local.Get(callback + c.suffix)) status = answer->status;
            if (!c.ok) local.Get(callback + "&token=next");
        });
        EXPECT_TRUE(thief_refused) << c.name;
        EXPECT_EQ(status, c.ok ? 200 : 400) << c.name;
        EXPECT_TRUE(result.ok) << c.name << ": " << result.message;
        EXPECT_EQ(result.token, c.ok ? c.token_or_message : "next") << c.name;
        // An e-mail claim with a line break is not taken.
        EXPECT_EQ(result.email, "") << c.name;
    }
    EXPECT_EQ(OAuthClient::_extract_email(jwt(R"({"email":"ana@ex.com\u0085"})")), "");
    // Format characters are shown, escaped, never obeyed.
    EXPECT_EQ(OAuthClient::_extract_email(jwt(R"({"email":"ana\u202e@ex.com\u200b"})")), "ana\\u202e@ex.com\\u200b");
}

// Linux's socket table: the peer's row is the one whose local address is
// the peer's and whose remote address is ours, in either file, and only a
// live one (ESTABLISHED, with an inode) tells its owner: an orphaned socket
// is listed as uid 0, which would pass another account's closed connection
// off as root's.
TEST(SocketOwnerTest, TheProcTableNamesTheOwnerOfALiveConnectionOnly) {
    const std::string head =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
    const auto row = [](const char* local, const char* remote, const char* state, const char* uid, const char* inode) {
        return std::string("   1: ") + local + " " + remote + " " + state + " 00000000:00000000 00:00000000 00000000 " +
               uid + "        0 " + inode + " 1 0000000000000000\n";
    };
    const std::string tcp6 =
        "  sl  local_address                         remote_address                        st tx_queue rx_queue "
        "tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 00000000000000000000000001000000:D431 00000000000000000000000001000000:A1B2 01 00000000:00000000 "
        "00:00000000 00000000 65534        0 200\n"
        "   1: 0000000000000000FFFF00000100007F:D432 0000000000000000FFFF00000100007F:A1B2 01 00000000:00000000 "
        "00:00000000 00000000  1002        0 201\n";
    std::array<std::uint8_t, 16> loopback6{};
    loopback6[15] = 1;
    const TcpEndpoint ours4 = ipv4_endpoint(0x7F000001, 0xA1B2), ours6 = ipv6_endpoint(loopback6, 0xA1B2);
    const TcpEndpoint peer = ipv4_endpoint(0x7F000001, 0xC350);
    using State = ProcTcpOwner::State;
    struct Case {
        const char* name;
        std::string table;
        State state;
        unsigned uid;
    };
    const Case cases[] = {
        {"live", head + row("0100007F:C350", "0100007F:A1B2", "01", "1001", "101"), State::Live, 1001},
        {"live root", head + row("0100007F:C350", "0100007F:A1B2", "01", "0", "101"), State::Live, 0},
        {"orphaned in FIN_WAIT2 (uid 0, no inode)", head + row("0100007F:C350", "0100007F:A1B2", "05", "0", "0"),
         State::NotLive, 0},
        {"closing (CLOSE_WAIT)", head + row("0100007F:C350", "0100007F:A1B2", "08", "1001", "101"), State::NotLive, 0},
        {"established without an inode", head + row("0100007F:C350", "0100007F:A1B2", "01", "0", "0"), State::NotLive,
         0},
        {"an old closing row, then the live one",
         head + row("0100007F:C350", "0100007F:A1B2", "06", "0", "0") +
             row("0100007F:C350", "0100007F:A1B2", "01", "1001", "101"),
         State::Live, 1001},
        {"our own end is no answer for the peer's", head + row("0100007F:A1B2", "0100007F:C350", "01", "0", "102"),
         State::Absent, 0},
        {"another port", head + row("0100007F:C351", "0100007F:A1B2", "01", "1001", "101"), State::Absent, 0},
        {"garbage", "garbage\n1: zz:zz yy:yy\n", State::Absent, 0},
    };
    for (const auto& c : cases) {
        const ProcTcpOwner owner = owner_in_proc_net_tcp(c.table, peer, ours4);
        EXPECT_EQ(owner.state, c.state) << c.name;
        EXPECT_EQ(owner.uid, c.uid) << c.name;
    }
    const ProcTcpOwner six = owner_in_proc_net_tcp(tcp6, ipv6_endpoint(loopback6, 0xD431), ours6);
    EXPECT_EQ(six.state, State::Live);
    EXPECT_EQ(six.uid, 65534u);
    // An IPv4 client on an IPv6 socket: its row is in tcp6, mapped.
    EXPECT_EQ(owner_in_proc_net_tcp(tcp6, ipv4_endpoint(0x7F000001, 0xD432), ours4).uid, 1002u);
}

// The callback address is readable by every account (/proc/*/cmdline).
// Another account that calls back first, over either loopback address, is
// refused before its request is read, and said so; the user's own browser
// still signs in. Needs root to play the other account.
TEST(SignInTest, AnotherAccountsCallbackIsRefused) {
    if (::geteuid() != 0 || std::system("command -v setpriv >/dev/null && command -v curl >/dev/null") != 0)
        GTEST_SKIP() << "playing another account needs root, setpriv and curl";
    std::vector<std::string> lines;
    std::mutex lines_lock;
    const DiagnosticSink saved = set_diagnostic_sink([&](std::string_view line) {
        std::lock_guard guard(lines_lock);
        lines.emplace_back(line);
    });
    FakePlatform platform("unused");
    std::vector<std::string> intruder;
    const Result result = sign_in(platform.url(),
                                  [&](const std::string& url) {
                                      const auto [port, path] = callback_of(url);
                                      const std::string callback = path + "&token=intruder";
                                      for (const std::string host : {"127.0.0.1", "[::1]"}) {
                                          const std::string command =
                                              "setpriv --reuid=65534 --regid=65534 --clear-groups curl -g -s -o "
                                              "/dev/null -w '%{http_code}' 'http://" +
                                              host + ":" + port + callback + "'";
                                          std::string status;
                                          if (FILE* out = ::popen(command.c_str(), "r")) {
                                              char buffer[16] = {};
                                              status = std::fgets(buffer, sizeof buffer, out) ? buffer : "";
                                              ::pclose(out);
                                          }
                                          intruder.push_back(status);
                                      }
                                      httplib::Client("127.0.0.1", std::stoi(port)).Get(path + "&token=mine");
                                  },
                                  {10'000, 200});
    set_diagnostic_sink(saved);
    EXPECT_EQ(intruder, (std::vector<std::string>{"403", "403"}));
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.token, "mine");
    const auto refusals =
        std::count(lines.begin(), lines.end(), "[OAUTH] refused a connection from another account (uid 65534)");
    EXPECT_EQ(refusals, 2) << ::testing::PrintToString(lines);
}

// The root user's sign-in against another account that floods the callback
// with idle connections, then sends its own token and closes at once: by
// the time its request is read, its socket is orphaned, which the kernel
// lists as uid 0 (root's). Such a connection is no live connection of the
// user's and is refused; the user's own browser still signs in.
TEST(SignInTest, AnotherAccountsClosedConnectionIsNotRoots) {
    if (::geteuid() != 0 || std::system("command -v setpriv >/dev/null") != 0)
        GTEST_SKIP() << "playing another account needs root and setpriv";
    FakePlatform platform("unused");
    const Result result =
        sign_in(platform.url(),
                [&](const std::string& url) {
                    const auto [port, path] = callback_of(url);
                    const std::string callback = path + "&token=intruder";
                    const std::string attack =
                        "setpriv --reuid=65534 --regid=65534 --clear-groups /usr/bin/python3 -c '"
                        "import socket, sys\n"
                        "port, path = int(sys.argv[1]), sys.argv[2]\n"
                        "idle = [socket.create_connection((\"127.0.0.1\", port)) for _ in range(60)]\n"
                        "for _ in range(5):\n"
                        "    s = socket.create_connection((\"127.0.0.1\", port))\n"
                        "    s.sendall((\"GET %s HTTP/1.1\\r\\nHost: x\\r\\n\\r\\n\" % path).encode())\n"
                        "    s.close()\n"
                        "' " +
                        port + " '" + callback + "'";
                    [[maybe_unused]] const int status = std::system(attack.c_str());
                    httplib::Client("127.0.0.1", std::stoi(port)).Get(path + "&token=mine");
                },
                {10'000, 200});
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.token, "mine");
}

// The sign-in page may be on any origin, but only a web address is opened
// (the hostile ones are refused in the command-line test).
TEST(SignInTest, WebAddressesOnAnyOriginAreOpened) {
    for (const std::string address :
         {"https://login.microsoftonline.com/common/oauth2/authorize?client_id=x&r=y", "HTTPS://Login.Example:8443/a",
          "http://localhost:8080/entrar", "http://127.0.0.1/entrar", "http://[::1]:9/entrar"}) {
        FakePlatform platform("t");
        platform.login_url_body = Json{{"loginUrl", address}}.dump();
        const Result result = sign_in(platform.url(), [](const std::string&) {}, {300, 50});
        EXPECT_EQ(result.opened, std::vector<std::string>{address});
        EXPECT_EQ(result.message, "Autenticação expirou (120s).");
    }
    FakePlatform platform("t");
    platform.login_url_body = Json{{"loginUrl", "http://plataforma.example/entrar"}}.dump();
    const Result plain = sign_in(platform.url(), [](const std::string&) {}, {300, 50});
    EXPECT_TRUE(plain.opened.empty());
    EXPECT_EQ(plain.message, "Erro: a plataforma devolveu um endereço de autenticação inválido");
}

// Forty connections that send half a request, opened before the browser
// comes back, keep nobody waiting: each is read on its own. (Read one after
// another with 3 s each, they held the callback past the attempt's end.)
TEST(SignInTest, HalfSentRequestsDoNotHoldTheCallback) {
    const std::string token = jwt(R"({"email":"ana@ex.com"})");
    FakePlatform platform(token);
    const Result result = sign_in(platform.url(),
                                  [&](const std::string& url) {
                                      const std::string back = return_address(url);
                                      const auto port =
                                          static_cast<quint16>(std::stoi(back.substr(back.find("localhost:") + 10)));
                                      std::vector<std::unique_ptr<QTcpSocket>> flood;
                                      for (int i = 0; i < 40; ++i) {
                                          auto socket = std::make_unique<QTcpSocket>();
                                          socket->connectToHost("127.0.0.1", port);
                                          if (socket->waitForConnected(1000)) {
                                              socket->write("GET /callback?state=");
                                              socket->waitForBytesWritten(1000);
                                          }
                                          flood.push_back(std::move(socket));
                                      }
                                      follow(url);
                                  },
                                  {20'000, 200});
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.token, token);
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
        // A browser that connects, sends half a request and holds the
        // connection open until the sign-in has answered: the answer must
        // not wait for it (if it did, this would never end).
        FakePlatform platform("t");
        std::promise<void> answered;
        const std::shared_future<void> held = answered.get_future().share();
        const Result result = sign_in(
            platform.url(),
            [held](const std::string& url) {
                const std::string back = return_address(url);
                QTcpSocket socket;
                socket.connectToHost("127.0.0.1",
                                     static_cast<quint16>(std::stoi(back.substr(back.find("localhost:") + 10))));
                socket.waitForConnected(1000);
                socket.write("GET /call");
                socket.waitForBytesWritten(1000);
                held.wait();
            },
            {3000, 200}, [&] { answered.set_value(); });
        EXPECT_EQ(result.message, "Autenticação expirou (120s).");
    }
    {
        // A browser that sends a byte every 0.5 s: its connection gets 3 s in
        // all, not 3 s per byte; then the real callback still gets through.
        FakePlatform platform("t");
        bool hung_up = false;
        const Result result = sign_in(
            platform.url(),
            [&](const std::string& url) {
                const std::string back = return_address(url);
                const auto port = static_cast<quint16>(std::stoi(back.substr(back.find("localhost:") + 10)));
                QTcpSocket trickle;
                trickle.connectToHost("127.0.0.1", port);
                trickle.waitForConnected(1000);
                const std::string request = "GET /callback?token=x HTTP/1.1\r\nHost: localhost\r\nX-Slow: yes\r\n";
                for (std::size_t i = 0; i < request.size(); ++i) {
                    trickle.write(request.substr(i, 1).c_str(), 1);
                    trickle.waitForBytesWritten(1000);
                    // Whole, the request would take over 30 s at this pace.
                    if (trickle.waitForDisconnected(500)) {
                        hung_up = true;
                        break;
                    }
                }
                httplib::Client("127.0.0.1", port).Get(back.substr(back.find("/callback")) + "&token=late");
            },
            {15'000, 200});
        EXPECT_TRUE(result.ok) << result.message;
        EXPECT_EQ(result.token, "late");
        EXPECT_TRUE(hung_up) << "the trickling client held its connection to the end";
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

// The bearer token is not sent on to another origin by a redirect.
TEST(PlatformClientTest, TheTokenNeverFollowsARedirectToAnotherOrigin) {
    FakePlatform elsewhere("t");
    LoopbackServer redirecting;
    redirecting.server.Post("/api/automations", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 307;
        res.set_header("Location", elsewhere.url() + "/api/automations");
    });
    redirecting.start();
    PlatformClient client;
    client.configure(redirecting.url(), "jwt-secret");
    try {
        client.create_automation("N", "", "s", Json::array());
        ADD_FAILURE() << "the redirect should not be followed";
    } catch (const PlatformError& e) {
        EXPECT_EQ(std::string(e.what()).substr(0, 8), "HTTP 307") << e.what();
    }
    EXPECT_TRUE(elsewhere.uploads.empty());
}

}  // namespace
}  // namespace ombrix
