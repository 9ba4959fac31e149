#include "platform/stop_signals.h"

#include <windows.h>

#include <atomic>

namespace ombrix {
namespace {

// The console control handler runs on a thread of its own that Windows
// starts; it only sets the event the waiting thread watches.
std::atomic<HANDLE> stop_event{nullptr};

BOOL WINAPI on_console_control(DWORD) {
    if (const HANDLE event = stop_event.load()) SetEvent(event);
    return TRUE;  // handled: the run ends in order instead
}

}  // namespace

struct StopSignals::State {
    HANDLE event = nullptr;
};

StopSignals::StopSignals() : _state(std::make_unique<State>()) {
    _state->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    stop_event = _state->event;
    SetConsoleCtrlHandler(on_console_control, TRUE);
}

StopSignals::~StopSignals() {
    SetConsoleCtrlHandler(on_console_control, FALSE);
    stop_event = nullptr;
    if (_state->event) CloseHandle(_state->event);
}

bool StopSignals::wait(std::chrono::milliseconds limit) {
    return WaitForSingleObject(_state->event, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
}

}  // namespace ombrix
