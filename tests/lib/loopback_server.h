#pragma once

// An HTTP server on a free loopback port for tests, running on its own
// thread from construction to destruction. Add routes to `server` before
// calling start().

#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace ombrix {

class LoopbackServer {
public:
    void start() {
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Derived servers call this in their own destructor, before the state
    // their handlers use is gone.
    void stop() {
        server.stop();
        if (thread.joinable()) thread.join();
    }
    ~LoopbackServer() { stop(); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }

    httplib::Server server;
    int port = 0;

private:
    std::thread thread;
};

}  // namespace ombrix
