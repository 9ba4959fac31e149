#include "utils/background_work.h"

#include <atomic>
#include <memory>
#include <thread>

namespace ombrix {
namespace {
std::atomic<int> alive{0};
}  // namespace

BackgroundWork::BackgroundWork() {
    alive.fetch_add(1, std::memory_order_acq_rel);
}
BackgroundWork::~BackgroundWork() {
    alive.fetch_sub(1, std::memory_order_acq_rel);
}
int BackgroundWork::running() {
    return alive.load(std::memory_order_acquire);
}

void start_background_work(std::function<void()> work) {
    auto token = std::make_unique<BackgroundWork>();
    std::thread([token = std::move(token), work = std::move(work)]() mutable {
        work();
        token.reset();
    }).detach();
}

}  // namespace ombrix
