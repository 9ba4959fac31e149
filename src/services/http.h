#pragma once

// A blocking HTTP request over Qt Network, for worker threads only: it makes
// its own QNetworkAccessManager on the calling thread and waits there. The
// system proxy is honoured. Needs a QCoreApplication.

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ombrix {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int timeout_ms = 30'000;  // for the whole exchange
};

struct HttpResponse {
    enum class Failure { None, Timeout, Connection };
    Failure failure = Failure::None;
    std::string failure_text;                    // the network layer's description, when failure != None
    int status = 0;                              // HTTP status when an answer arrived
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

HttpResponse http_request(const HttpRequest& request);

}  // namespace ombrix
