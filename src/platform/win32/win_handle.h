#pragma once

#include <windows.h>

namespace ombrix::win32 {

// Owns a kernel HANDLE and closes it in every case.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : _handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~UniqueHandle() {
        if (_handle) CloseHandle(_handle);
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : _handle(other._handle) { other._handle = nullptr; }
    explicit operator bool() const { return _handle != nullptr; }
    HANDLE get() const { return _handle; }

private:
    HANDLE _handle = nullptr;
};

}  // namespace ombrix::win32
