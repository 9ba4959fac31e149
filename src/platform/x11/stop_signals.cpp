#include "platform/stop_signals.h"

#include <signal.h>

namespace ombrix {

struct StopSignals::State {
    sigset_t signals;
    sigset_t previous;
};

StopSignals::StopSignals() : _state(std::make_unique<State>()) {
    sigemptyset(&_state->signals);
    sigaddset(&_state->signals, SIGINT);
    sigaddset(&_state->signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &_state->signals, &_state->previous);
}

StopSignals::~StopSignals() {
    pthread_sigmask(SIG_SETMASK, &_state->previous, nullptr);
}

bool StopSignals::wait(std::chrono::milliseconds limit) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
    const timespec timeout{static_cast<time_t>(seconds.count()),
                           static_cast<long>(std::chrono::nanoseconds(limit - seconds).count())};
    siginfo_t info{};
    return sigtimedwait(&_state->signals, &info, &timeout) > 0;
}

}  // namespace ombrix
