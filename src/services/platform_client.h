#pragma once

// The recorder's client of the automation platform's REST API: one call,
// creating a desktop automation from a generated script.

#include <mutex>
#include <optional>
#include <string>

#include "models/json.h"
#include "utils/errors.h"

namespace ombrix {

// A failed upload; what() is the HTTP client's or JSON reader's description.
class PlatformError : public UserError {
public:
    using UserError::UserError;
};

class PlatformClient {
public:
    // Stores the URL without trailing "/" and the token, together.
    void configure(std::string base_url, std::string jwt_token);
    bool is_configured() const;
    std::string base_url() const;

    // POST {base_url}/api/automations with the upload payload; returns the
    // parsed answer. Throws PlatformError. Runs on a worker thread.
    Json create_automation(const std::string& name, const std::string& description, const std::string& robot_script,
                           const Json& steps, const std::optional<Json>& variable_schema = std::nullopt);

    // The payload, members in the platform's order.
    static Json upload_payload(const std::string& name, const std::string& description, const std::string& robot_script,
                               const Json& steps, const std::optional<Json>& variable_schema);

private:
    mutable std::mutex _lock;  // URL and token change and are read together
    std::string _base_url;
    std::string _jwt_token;
};

}  // namespace ombrix
