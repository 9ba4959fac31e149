#include "recorder/worker_pool.h"

namespace ombrix {

WorkerPool::WorkerPool(int threads) {
    for (int i = 0; i < threads; ++i) _threads.emplace_back([this] { _run(); });
}

WorkerPool::~WorkerPool() {
    shutdown();
    for (auto& thread : _threads) thread.join();
}

void WorkerPool::submit(std::function<void()> task) {
    {
        std::lock_guard guard(_lock);
        if (_closed) return;
        _tasks.push_back(std::move(task));
    }
    _wake.notify_one();
}

void WorkerPool::shutdown() {
    {
        std::lock_guard guard(_lock);
        _closed = true;
    }
    _wake.notify_all();
}

bool WorkerPool::wait_idle(std::chrono::milliseconds limit) {
    std::unique_lock guard(_lock);
    return _idle.wait_for(guard, limit, [this] { return _tasks.empty() && _busy == 0; });
}

void WorkerPool::_run() {
    std::unique_lock guard(_lock);
    for (;;) {
        _wake.wait(guard, [this] { return _closed || !_tasks.empty(); });
        if (_tasks.empty()) return;  // closed and drained
        auto task = std::move(_tasks.front());
        _tasks.pop_front();
        ++_busy;
        guard.unlock();
        try {
            task();
        } catch (...) {
        }
        task = nullptr;
        guard.lock();
        --_busy;
        if (_tasks.empty() && _busy == 0) _idle.notify_all();
    }
}

}  // namespace ombrix
