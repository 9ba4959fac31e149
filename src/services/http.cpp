#include "services/http.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <mutex>

namespace ombrix {

HttpResponse http_request(const HttpRequest& request) {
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
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timed_out = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(request.timeout_ms);
    if (!reply->isFinished()) loop.exec();
    timer.stop();

    HttpResponse response;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (timed_out) {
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
