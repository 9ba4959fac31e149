#pragma once

// What the two Windows check programs share: their "ok"/"FAIL" lines, a
// message pump, and the input records they hand to SendInput.

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace ombrix::wincheck {

inline int failures = 0;

// Prints "ok - WHAT" or "FAIL - WHAT (DETAIL)" and counts the failures.
inline void check(const std::string& what, bool passed, const std::string& detail = {}) {
    std::printf("%s - %s%s\n", passed ? "ok" : "FAIL", what.c_str(),
                passed || detail.empty() ? "" : (" (" + detail + ")").c_str());
    std::fflush(stdout);
    if (!passed) ++failures;
}

// Dispatches the window messages waiting for this thread.
inline void dispatch_messages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Dispatches this thread's window messages for `duration`, at least once.
inline void pump(std::chrono::milliseconds duration) {
    const auto until = std::chrono::steady_clock::now() + duration;
    do {
        dispatch_messages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < until);
}

// Dispatches this thread's window messages until `done` holds, at most for
// `limit`; whether it held.
template <class Condition>
bool pump_until(Condition done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        dispatch_messages();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        // Messages or the next poll, whichever comes first.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

inline INPUT key_input(WORD vk, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

inline INPUT mouse_input(DWORD flags, DWORD data = 0) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    input.mi.mouseData = data;
    return input;
}

}  // namespace ombrix::wincheck
