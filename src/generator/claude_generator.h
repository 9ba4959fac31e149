#pragma once

// Turns a recording into a Robot Framework script through one request to the
// Claude Messages API: screenshot selection, the request, the script taken
// out of the answer, repaired and checked. Runs on the calling (worker)
// thread; failures are GenerationError with the Portuguese text to show.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "generator/steps_manifest.h"
#include "models/recording.h"
#include "utils/errors.h"

namespace ombrix {

class GenerationError : public UserError {
public:
    using UserError::UserError;
};

using ProgressCallback = std::function<void(const std::string&)>;

// At most 15 of the actions' screenshot paths, spread over the recording.
std::vector<std::string> select_screenshots(const Recording& recording);

// The script inside the model's answer (see the fence rules in the .cpp).
std::string extract_script(const std::string& text);

class ClaudeGenerator {
public:
    static constexpr int MAX_SCREENSHOTS = 15;
    static constexpr int MAX_TOKENS = 8000;
    static constexpr int TIMEOUT_MS = 120'000;

    // Uses `api_key`, or the settings' ANTHROPIC_API_KEY when it is absent
    // or empty.
    explicit ClaudeGenerator(std::optional<std::string> api_key = std::nullopt);

    void set_api_key(std::string api_key);
    bool has_client() const { return !api_key.empty(); }

    std::string generate_script(const Recording& recording, const ProgressCallback& progress = {});

    std::vector<ManifestStep> generate_steps_manifest(const std::string& script, const Recording& recording) const;

    // Test seam: a shorter time-out and retry waits scaled down; the
    // messages keep their texts.
    static void set_timing_for_tests(int timeout_ms, double retry_wait_scale);

    std::string api_key;

private:
    std::string _request(const Json& body);
};

}  // namespace ombrix
