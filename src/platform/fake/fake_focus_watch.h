#pragma once

// The focus as a test announces it: each announcement is seen at once, and
// the end of a burst finds nothing more to wait for.

#include <map>
#include <mutex>

#include "models/clock.h"
#include "platform/focus_watch.h"

namespace ombrix {

class FakeFocusWatch : public FocusWatch {
public:
    // The focus moves to a field of process `process_id` (nothing: it
    // could not be read).
    void announce(std::optional<TypingField> field, std::uint32_t process_id) {
        std::lock_guard guard(_lock);
        _stamp = FocusStamp{_stamp.generation + 1, std::move(field), process_id, now_seconds(),
                            std::chrono::steady_clock::now()};
    }
    // The application reports this many characters typed into the focused field.
    void report_taken(int characters) {
        std::lock_guard guard(_lock);
        _taken[_stamp.generation] = characters;
    }
    FocusStamp current() override {
        std::lock_guard guard(_lock);
        return _stamp;
    }
    bool settle(std::chrono::milliseconds) override { return true; }
    std::optional<FocusStamp> reading_of(std::uint64_t generation, std::chrono::milliseconds) override {
        std::lock_guard guard(_lock);
        if (generation != _stamp.generation) return std::nullopt;
        return _stamp;
    }
    std::optional<int> characters_taken(std::uint64_t generation) override {
        std::lock_guard guard(_lock);
        const auto found = _taken.find(generation);
        if (found == _taken.end()) return std::nullopt;
        return found->second;
    }

private:
    std::mutex _lock;
    FocusStamp _stamp;
    std::map<std::uint64_t, int> _taken;
};

}  // namespace ombrix
