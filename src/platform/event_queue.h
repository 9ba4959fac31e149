#pragma once

// The queue between an input hook's operating-system callback, which only
// pushes, and its event thread, which pops in order. Pushing takes a lock
// for a few instructions and never waits for the consumer.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace ombrix {

template <class Event>
class EventQueue {
public:
    void push(const Event& event) {
        {
            std::lock_guard guard(_lock);
            if (_closed) return;
            _events.push_back(event);
        }
        _ready.notify_one();
    }
    // The next event; nothing once the queue is closed.
    std::optional<Event> pop() {
        std::unique_lock guard(_lock);
        _ready.wait(guard, [this] { return _closed || !_events.empty(); });
        if (_closed) return std::nullopt;
        Event event = _events.front();
        _events.pop_front();
        return event;
    }
    // Drops what is pending: a stopped hook delivers nothing more.
    void close() {
        {
            std::lock_guard guard(_lock);
            _closed = true;
            _events.clear();
        }
        _ready.notify_all();
    }

private:
    std::mutex _lock;
    std::condition_variable _ready;
    std::deque<Event> _events;
    bool _closed = false;
};

}  // namespace ombrix
