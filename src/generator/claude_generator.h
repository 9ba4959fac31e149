#pragma once

// Turns a recording into a Robot Framework script through a request to the
// Claude Messages API: screenshot selection, the request, the script taken
// out of the answer, repaired and checked; then the check of what a Robot
// Framework dry run would report, and when it finds errors of the script
// itself, one more request that asks for the corrected script. Runs on the calling (worker) thread;
// failures are GenerationError with the Portuguese text to show.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "generator/prompt_templates.h"
#include "generator/robot_formatter.h"
#include "generator/script_checker.h"
#include "generator/steps_manifest.h"
#include "models/recording.h"
#include "utils/errors.h"

namespace ombrix {

class GenerationError : public UserError {
public:
    using UserError::UserError;
};

using ProgressCallback = std::function<void(const std::string&)>;

// At most 15 of the actions' screenshots, spread over the recording; only
// those the user lets go count, each with its covered rectangles.
std::vector<ScreenshotToSend> select_screenshots(const Recording& recording);

// The script inside the model's answer (see the fence rules in the .cpp).
std::string extract_script(const std::string& text);

// The body of the generation request for a prepared message.
Json generation_request_body(const PreparedMessage& message, const std::string& model);
// The same with each image's data replaced by "<imagem N: WxH, sha256 …>",
// for reading and auditing.
Json audited_request_body(const PreparedMessage& message, const std::string& model);

// What a generator reads, fixed when it is built: the program makes a fresh
// generator for every generation from the settings of the moment.
struct GeneratorOptions {
    std::string api_key;
    std::string model = "claude-opus-4-6";
    std::string base_url = "https://api.anthropic.com";  // without "/v1/messages"
    int timeout_ms = 120'000;
    // Scales the waits between retries; tests shorten them (the messages
    // keep their texts).
    double retry_wait_scale = 1.0;
    // The script check and the one repair request it may lead to.
    bool repair_with_dryrun = true;
    DryRunOptions dryrun;
    // A checker kept running, shared with the window; without one each
    // check starts an interpreter of its own.
    std::shared_ptr<WarmScriptChecker> checker;
};

class ClaudeGenerator {
public:
    static constexpr int MAX_SCREENSHOTS = 15;
    static constexpr int MAX_TOKENS = 8000;
    static constexpr int TIMEOUT_MS = 120'000;

    explicit ClaudeGenerator(GeneratorOptions options = {});

    void set_api_key(std::string api_key);
    bool has_client() const { return !api_key.empty(); }

    std::string generate_script(const Recording& recording, const ProgressCallback& progress = {});
    // The same for a message prepared beforehand (and shown to the user):
    // exactly that is sent.
    std::string generate_prepared(const PreparedMessage& message, const ProgressCallback& progress = {});

    std::vector<ManifestStep> generate_steps_manifest(const std::string& script, const Recording& recording) const;

    // What the check said of the script the last generation returned, as
    // the warnings it reported ("Aviso (dry run): …"); empty when it found
    // nothing or did not run.
    const std::vector<std::string>& check_warnings() const { return _check_warnings; }

    std::string api_key;

private:
    std::string _request(const Json& body);
    std::string _repair_from_dryrun(const Json& body, std::string script,
                                    const std::function<void(const std::string&)>& report);

    GeneratorOptions _options;
    std::vector<std::string> _check_warnings;
};

}  // namespace ombrix
