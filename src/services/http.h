#pragma once

// A blocking HTTP request over Qt Network, for worker threads only: it makes
// its own QNetworkAccessManager on the calling thread and waits there. The
// system proxy is honoured. Needs a QCoreApplication.

#include <map>
#include <string>
#include <string_view>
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

// An answer may hold this much; a larger one is cut off and is a failure.
// The answers the program expects (JSON of the Messages API and of the
// platform) are far smaller.
inline constexpr long long MAX_ANSWER_BYTES = 16ll << 20;

struct HttpResponse {
    // TooLarge: the answer passed MAX_ANSWER_BYTES. BadHeader: a header
    // value held a line break or another control character; nothing was
    // sent.
    enum class Failure { None, Timeout, Connection, TooLarge, BadHeader };
    Failure failure = Failure::None;
    std::string failure_text;                    // the network layer's description, when failure != None
    int status = 0;                              // HTTP status when an answer arrived
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

HttpResponse http_request(const HttpRequest& request);

// Whether a secret can travel in a header as it is: visible ASCII only
// (no blank, no line break, nothing beyond ASCII), and not empty.
bool header_safe_secret(std::string_view value);

}  // namespace ombrix
