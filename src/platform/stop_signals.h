#pragma once

// The requests to end a command-line run from outside: SIGINT and SIGTERM
// on POSIX systems (blocked in every thread started after construction and
// taken here), Ctrl+C, Ctrl+Break and closing the console on Windows.

#include <chrono>
#include <memory>

namespace ombrix {

class StopSignals {
public:
    // Construct before starting any thread.
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // True when a request arrived within `limit`.
    bool wait(std::chrono::milliseconds limit);

private:
    struct State;
    std::unique_ptr<State> _state;
};

}  // namespace ombrix
