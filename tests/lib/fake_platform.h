#pragma once

// The platform as the sign-in and the upload see it, over loopback, and a
// browser that follows its redirects. For the tests that drive a real
// OAuthClient or PlatformClient against it.

#include <httplib.h>

#include <QByteArray>
#include <string>
#include <vector>

#include "loopback_server.h"

namespace ombrix {

// base64url of a JSON payload, without padding, as JWTs carry it.
inline std::string jwt(const std::string& payload) {
    return "eyJhbGciOiJIUzI1NiJ9." +
           QByteArray::fromStdString(payload)
               .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
               .toStdString() +
           ".sig";
}

// Every reserved character percent-encoded, as a query value needs.
inline std::string percent(const std::string& text) {
    return QByteArray::fromStdString(text).toPercentEncoding().toStdString();
}

// The platform as the sign-in sees it: the login-URL endpoint, Microsoft's
// sign-in page and the front end, each redirecting to the next.
class FakePlatform : public LoopbackServer {
public:
    explicit FakePlatform(std::string jwt_token) : token(std::move(jwt_token)) {
        server.Get("/api/auth/microsoft/login-url", [this](const httplib::Request& r, httplib::Response& res) {
            return_urls.push_back(r.get_param_value("returnUrl"));
            targets.push_back(r.target);
            res.set_content(login_url_body.empty() ? R"({"loginUrl": ")" + url() +
                                                         "/microsoft?returnUrl=" + percent(return_urls.back()) + "\"}"
                                                   : login_url_body,
                            "application/json");
            if (status) res.status = status;
        });
        // The return address travels base64url-encoded between these two
        // hops: this version of httplib's client decodes a redirect's query
        // before sending it, and its server refuses a target with two "?".
        server.Get("/microsoft", [this](const httplib::Request& r, httplib::Response& res) {
            const QByteArray back = QByteArray::fromStdString(r.get_param_value("returnUrl"))
                                        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
            res.set_redirect(url() + "/auth/callback?token=" + this->token + "&back=" + back.toStdString());
        });
        // The front end appends "?token=" to the return address as it is.
        server.Get("/auth/callback", [](const httplib::Request& r, httplib::Response& res) {
            const auto back = QByteArray::fromBase64(QByteArray::fromStdString(r.get_param_value("back")),
                                                     QByteArray::Base64UrlEncoding);
            res.set_redirect(back.toStdString() + "?token=" + r.get_param_value("token"));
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

// A browser that follows every redirect.
inline void follow(const std::string& url) {
    const auto scheme_end = url.find("//") + 2;
    const auto path_start = url.find('/', scheme_end);
    httplib::Client client(url.substr(0, path_start));
    client.set_follow_location(true);
    client.set_connection_timeout(5);
    client.Get(url.substr(path_start).c_str());
}

}  // namespace ombrix
