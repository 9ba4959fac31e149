#include "utils/background_work.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace ombrix {
namespace {
std::mutex lock;
std::condition_variable ended;
int alive = 0;
}  // namespace

BackgroundWork::BackgroundWork() {
    std::lock_guard guard(lock);
    ++alive;
}
BackgroundWork::~BackgroundWork() {
    {
        std::lock_guard guard(lock);
        --alive;
    }
    ended.notify_all();
}
int BackgroundWork::running() {
    std::lock_guard guard(lock);
    return alive;
}

bool wait_for_background_work(std::chrono::milliseconds limit) {
    std::unique_lock guard(lock);
    return ended.wait_for(guard, limit, [] { return alive == 0; });
}

void start_background_work(std::function<void()> work) {
    auto token = std::make_unique<BackgroundWork>();
    std::thread([token = std::move(token), work = std::move(work)]() mutable {
        work();
        // What the work holds goes before the count does: a process that
        // waited for the count finds nothing of it left.
        work = nullptr;
        token.reset();
    }).detach();
}

}  // namespace ombrix
