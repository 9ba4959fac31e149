#pragma once

// The program's own objects: the settings store and the two platform
// clients, one of each for the whole process, and the options the engine's
// objects are built with, taken from the settings of the moment. Only the
// front ends (the command line, the window) use this; the engine below
// gets what it reads handed in.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/config.h"
#include "generator/claude_generator.h"
#include "generator/robot_formatter.h"
#include "generator/script_checker.h"
#include "recorder/session.h"
#include "services/oauth_client.h"
#include "services/platform_client.h"

namespace ombrix {

class Application {
public:
    Config config;
    OAuthClient oauth_client;
    PlatformClient platform_client;

    // A generator's options: the key and model of the settings, the
    // Messages API's address (ANTHROPIC_BASE_URL, else the public one) and
    // the script checker once one is started.
    GeneratorOptions generator_options() const;
    // Starts the script checker that generations use from now on (the
    // window does, when it opens; so does a generation from the command
    // line, for its first check and its repair). Returns at once.
    void start_script_checker();
    // A recording run's options. The screenshot settings are read from the
    // store at each capture, so that a change takes effect at the next one.
    RecordingOptions recording_options();

private:
    std::shared_ptr<WarmScriptChecker> _script_checker;
};

// How long the password-field check may take before typed text counts as
// ordinary: OMBRIX_FIELD_CHECK_MS (1 to 60000) where a slow accessibility
// service needs more, else FIELD_CHECK_LIMIT. Anything else is ignored.
std::chrono::milliseconds field_check_limit(const std::optional<std::string>& milliseconds,
                                            std::chrono::milliseconds otherwise = FIELD_CHECK_LIMIT);

// The application of this process, and its parts under their usual names.
extern Application application;
extern Config& config;
extern OAuthClient& oauth_client;
extern PlatformClient& platform_client;

}  // namespace ombrix
