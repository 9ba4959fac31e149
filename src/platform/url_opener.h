#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

// Called at most once, on a thread of its own, when a started program
// ends in failure (an exit status other than 0, or a signal).
using ChildFailed = std::function<void()>;

// Opens `url` in the user's browser without waiting for it: the command
// named by the BROWSER environment variable when it is set (its words, then
// the URL; "%s" in it stands for the URL), otherwise the system's default.
// False when nothing could be started; `on_failed` where the command starts
// and then fails (where the system can tell).
bool open_url(const std::string& url, ChildFailed on_failed = {});

// The names of this process's environment that no program it starts may
// see (the program's settings, its secrets among them); set at start-up.
void hide_from_children(std::function<bool(std::string_view name)> hidden);

// Starts `program` with `arguments` without waiting for it, with this
// process's environment less the hidden names. False when it did not start;
// `on_failed` where it starts and then fails (where the system can tell).
bool start_detached_child(const std::string& program, const std::vector<std::string>& arguments,
                          ChildFailed on_failed = {});

// The backend's half: starts `program` with exactly `environment`
// ("NAME=value" entries).
bool spawn_child(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, ChildFailed on_failed);

}  // namespace ombrix
