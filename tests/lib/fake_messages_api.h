#pragma once

// A Messages API stand-in on a loopback port: answers with the scripted
// replies in turn and keeps what it received.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "loopback_server.h"
#include "models/json.h"

namespace ombrix {

// One scripted answer; `delay_ms` holds it back that long.
struct Reply {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    int delay_ms = 0;
};

inline std::string answer(const std::string& text) {
    return Json{{"id", "msg_1"},
                {"type", "message"},
                {"role", "assistant"},
                {"content", Json::array({Json{{"type", "text"}, {"text", text}}})},
                {"stop_reason", "end_turn"}}
        .dump();
}

inline std::string api_error(const std::string& type, const std::string& message) {
    return Json{{"type", "error"}, {"error", Json{{"type", type}, {"message", message}}}}.dump();
}

// Answers with the scripted replies in turn (an empty queue gives a plain
// 200) and keeps the requests it received.
class FakeMessagesApi : public LoopbackServer {
public:
    FakeMessagesApi() {
        server.Post("/v1/messages", [this](const httplib::Request& request, httplib::Response& response) {
            Reply reply;
            {
                std::lock_guard guard(lock);
                received.push_back(request);
                if (!replies.empty()) {
                    reply = replies.front();
                    replies.pop_front();
                }
            }
            if (reply.delay_ms) std::this_thread::sleep_for(std::chrono::milliseconds(reply.delay_ms));
            {
                std::unique_lock guard(lock);
                released.wait_for(guard, std::chrono::seconds(30), [this] { return !held; });
            }
            response.status = reply.status;
            for (const auto& [name, value] : reply.headers) response.set_header(name, value);
            response.set_content(reply.body, "application/json");
        });
        start();
    }
    ~FakeMessagesApi() { stop(); }
    void script(std::initializer_list<Reply> list) {
        std::lock_guard guard(lock);
        replies.assign(list.begin(), list.end());
    }
    // While held, requests are taken but not answered.
    void hold(bool on) {
        {
            std::lock_guard guard(lock);
            held = on;
        }
        released.notify_all();
    }
    std::size_t count() {
        std::lock_guard guard(lock);
        return received.size();
    }
    std::mutex lock;
    std::condition_variable released;
    bool held = false;
    std::deque<Reply> replies;
    std::vector<httplib::Request> received;
};

}  // namespace ombrix
