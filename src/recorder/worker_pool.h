#pragma once

// A fixed set of worker threads running queued tasks in order of arrival.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ombrix {

class WorkerPool {
public:
    explicit WorkerPool(int threads);
    // Shuts down and waits for the tasks still queued or running.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues a task; ignored after shutdown. Exceptions a task throws are
    // dropped.
    void submit(std::function<void()> task);
    // Takes no new tasks and returns at once; the tasks already queued or
    // running still run to their end.
    void shutdown();
    // Waits until nothing is queued or running; false when `limit` passed
    // first.
    bool wait_idle(std::chrono::milliseconds limit);

private:
    void _run();

    std::mutex _lock;
    std::condition_variable _wake;
    std::condition_variable _idle;
    std::deque<std::function<void()>> _tasks;
    int _busy = 0;
    bool _closed = false;
    std::vector<std::thread> _threads;
};

}  // namespace ombrix
