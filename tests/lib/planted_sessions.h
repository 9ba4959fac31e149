#pragma once

// Another account's trap in a shared screenshots folder: session folders
// for the coming seconds, made before the recorder asks for one, writable
// by all and (as root) owned by nobody. `plant_journal` may put a journal
// into each.

#ifndef _WIN32
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace ombrix {

inline void plant_session_folders(
    const std::filesystem::path& shots, int seconds,
    const std::function<void(const std::filesystem::path&, long long)>& plant_journal = {}) {
    namespace fs = std::filesystem;
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    for (auto second = now; second < now + seconds; ++second) {
        const fs::path planted = shots / ("session_" + std::to_string(second));
        fs::create_directories(planted);
        fs::permissions(planted, static_cast<fs::perms>(0777));
        if (plant_journal) plant_journal(planted, second);
#ifndef _WIN32
        if (::geteuid() == 0) [[maybe_unused]]
            const int ignored = ::chown(planted.c_str(), 65534, 65534);
#endif
    }
}

}  // namespace ombrix
