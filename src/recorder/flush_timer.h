#pragma once

// A one-shot timer on a thread of its own. Starting it again replaces the
// pending shot, as cancelling and starting a new timer would, without a new
// thread per keystroke.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace ombrix {

class FlushTimer {
public:
    explicit FlushTimer(std::function<void()> on_fire);
    // Cancels and waits for a shot that is running.
    ~FlushTimer();
    FlushTimer(const FlushTimer&) = delete;
    FlushTimer& operator=(const FlushTimer&) = delete;

    // Fires once after `delay`, replacing a pending shot.
    void start(std::chrono::steady_clock::duration delay);
    void cancel();
    // Whether a shot is waiting to fire.
    bool pending();

private:
    void _run();

    std::function<void()> _on_fire;
    std::mutex _lock;
    std::condition_variable _wake;
    std::optional<std::chrono::steady_clock::time_point> _deadline;
    bool _closed = false;
    std::thread _thread;
};

}  // namespace ombrix
