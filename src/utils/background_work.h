#pragma once

// Work that runs on a detached thread and must not hold the program when
// its window closes (a generation, an upload, a sign-in). Each such thread
// holds a BackgroundWork for its lifetime, so that the program can tell at
// exit whether any of them is still running and then end at once instead
// of tearing down what they use.

#include <chrono>
#include <functional>

namespace ombrix {

class BackgroundWork {
public:
    BackgroundWork();
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // How many are alive right now.
    static int running();
};

// Runs `work` on a new detached thread that holds a BackgroundWork; the
// count rises before this returns.
void start_background_work(std::function<void()> work);

// Waits until no background work is running; false when `limit` passed
// first.
bool wait_for_background_work(std::chrono::milliseconds limit);

}  // namespace ombrix
