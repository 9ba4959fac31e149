#include "recorder/flush_timer.h"

namespace ombrix {

FlushTimer::FlushTimer(std::function<void()> on_fire) : _on_fire(std::move(on_fire)), _thread([this] { _run(); }) {}

FlushTimer::~FlushTimer() {
    {
        std::lock_guard guard(_lock);
        _closed = true;
        _deadline.reset();
    }
    _wake.notify_all();
    _thread.join();
}

void FlushTimer::start(std::chrono::steady_clock::duration delay) {
    {
        std::lock_guard guard(_lock);
        _deadline = std::chrono::steady_clock::now() + delay;
    }
    _wake.notify_all();
}

void FlushTimer::cancel() {
    {
        std::lock_guard guard(_lock);
        _deadline.reset();
    }
    _wake.notify_all();
}

bool FlushTimer::pending() {
    std::lock_guard guard(_lock);
    return _deadline.has_value();
}

void FlushTimer::_run() {
    std::unique_lock guard(_lock);
    while (!_closed) {
        if (!_deadline) {
            _wake.wait(guard);
            continue;
        }
        const auto deadline = *_deadline;
        if (_wake.wait_until(guard, deadline) == std::cv_status::timeout && _deadline == deadline) {
            _deadline.reset();
            guard.unlock();
            try {
                _on_fire();
            } catch (...) {
            }
            guard.lock();
        }
    }
}

}  // namespace ombrix
