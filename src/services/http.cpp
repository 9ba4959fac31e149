#include "services/http.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <mutex>

namespace ombrix {

bool header_safe_secret(std::string_view value) {
    return !value.empty() && std::all_of(value.begin(), value.end(), [](char ch) { return ch > ' ' && ch < 0x7F; });
}

HttpResponse http_request(const HttpRequest& request) {
    // A value with a line break would add headers of its own (Qt writes raw
    // values as given): refused before anything is sent.
    for (const auto& [name, value] : request.headers) {
        const auto bad = [](char ch) { return (static_cast<unsigned char>(ch) < ' ' && ch != '\t') || ch == 0x7F; };
        if (std::any_of(name.begin(), name.end(), bad) || std::any_of(value.begin(), value.end(), bad)) {
            HttpResponse refused;
            refused.failure = HttpResponse::Failure::BadHeader;
            refused.failure_text = "cabeçalho com quebra de linha ou caractere de controle: " + name;
            return refused;
        }
    }
    static std::once_flag proxy_once;
    std::call_once(proxy_once, [] { QNetworkProxyFactory::setUseSystemConfiguration(true); });

    QNetworkAccessManager manager;
    QNetworkRequest message(QUrl(QString::fromStdString(request.url)));
    for (const auto& [name, value] : request.headers)
        message.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    // Requests carry credentials (the API key, the platform's token): a
    // redirect is followed only within the same scheme, host and port, so
    // they never travel to another origin.
    message.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);

    const QByteArray body = QByteArray::fromRawData(request.body.data(), static_cast<qsizetype>(request.body.size()));
    QNetworkReply* reply = manager.sendCustomRequest(message, QByteArray::fromStdString(request.method), body);

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timed_out = false;
    bool too_large = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timed_out = true;
        reply->abort();
    });
    // An endless or huge answer is cut off as it arrives, not collected.
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        if (received > MAX_ANSWER_BYTES || total > MAX_ANSWER_BYTES) {
            too_large = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(request.timeout_ms);
    if (!reply->isFinished()) loop.exec();
    timer.stop();

    HttpResponse response;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (too_large) {
        response.failure = HttpResponse::Failure::TooLarge;
        response.failure_text = "a resposta passa de " + std::to_string(MAX_ANSWER_BYTES >> 20) + " MiB";
    } else if (timed_out) {
        response.failure = HttpResponse::Failure::Timeout;
        response.failure_text = "timeout";
    } else if (!status.isValid()) {
        response.failure = HttpResponse::Failure::Connection;
        response.failure_text = reply->errorString().toStdString();
    } else {
        response.status = status.toInt();
        for (const auto& [name, value] : reply->rawHeaderPairs())
            response.headers[name.toLower().toStdString()] = value.toStdString();
        response.body = reply->readAll().toStdString();
    }
    delete reply;
    return response;
}

}  // namespace ombrix
