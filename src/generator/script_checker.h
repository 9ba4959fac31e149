#pragma once

// A script checker kept running: the interpreter that reads scripts with
// Robot Framework's parser (see validate_with_dryrun) is started once, in
// the background, and answers every check after that in milliseconds. The
// window starts one when it opens; a generation and its repair request use
// the same one. A checker that runs out of time is stopped and started
// again.

#include <memory>
#include <string_view>

#include "generator/robot_formatter.h"

namespace ombrix {

class WarmScriptChecker {
public:
    explicit WarmScriptChecker(DryRunOptions options = {});
    ~WarmScriptChecker();
    WarmScriptChecker(const WarmScriptChecker&) = delete;
    WarmScriptChecker& operator=(const WarmScriptChecker&) = delete;

    // Starts the interpreter in the background; returns at once.
    void start();
    // The same result validate_with_dryrun gives, from the running
    // interpreter (started now when it is not running). Blocks the calling
    // thread; checks from several threads take turns.
    DryRunResult check(std::string_view script);

private:
    struct Worker;
    std::unique_ptr<Worker> _worker;
};

}  // namespace ombrix
