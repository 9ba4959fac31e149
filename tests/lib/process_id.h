#pragma once

// This test process's id, for folder names no other run uses.

#ifdef _WIN32
#include <process.h>
inline int test_process_id() {
    return _getpid();
}
#else
#include <unistd.h>
inline int test_process_id() {
    return static_cast<int>(::getpid());
}
#endif
