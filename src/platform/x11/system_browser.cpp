#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/url_opener.h"

namespace ombrix {

// xdg-open hands the URL to the desktop's default browser, and says with
// its exit status whether it could.
bool open_system_browser(const std::string& url, ChildFailed on_failed) {
    return start_detached_child("xdg-open", {url}, std::move(on_failed));
}

// The child reads nothing from this process (stdin is /dev/null) and gets
// none of its other descriptors. A thread of its own waits for it, however
// long it runs (a browser started in the foreground), and tells a failure;
// it never holds the program at exit.
bool spawn_child(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, ChildFailed on_failed) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group: a Ctrl+C in this program's terminal is not
    // the browser's.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return false;

    std::thread([pid, on_failed = std::move(on_failed)] {
        int status = 0;
        pid_t waited = 0;
        do {
            waited = waitpid(pid, &status, 0);
        } while (waited < 0 && errno == EINTR);
        if (waited != pid) return;  // reaped elsewhere: nothing to tell
        const bool succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!succeeded && on_failed) on_failed();
    }).detach();
    return true;
}

}  // namespace ombrix
