#pragma once

// The upload of a generated script to the automation platform: what it
// sends, gathered on the UI thread, and the request itself. Free of
// widgets, shared with the command line.

#include <optional>
#include <string>
#include <string_view>

#include "models/json.h"
#include "models/recording.h"

namespace ombrix {

class PlatformClient;

// The upload's variable schema: one entry per variable of the recording
// (name, label, type, required: true), or nothing when it has none.
std::optional<Json> upload_variable_schema(const Recording* recording);

// The automation's name from the name field: trimmed, "Nova Automacao" when
// that leaves nothing.
std::string upload_name(std::string_view field);

// Everything an upload sends, gathered on the UI thread before the worker
// starts.
struct UploadRequest {
    std::string name;
    std::string description;
    std::string script;
    Json steps;  // the script's step manifest
    std::optional<Json> variable_schema;
};

UploadRequest make_upload_request(std::string_view name_field, std::string_view description_field,
                                  const std::string& script, const Recording* recording);

// Sends the request and returns the new automation's id as text
// ("desconhecido" when the answer has none). Throws PlatformError, also
// when the answer is JSON but not an object.
std::string upload_automation(PlatformClient& client, const UploadRequest& request);

}  // namespace ombrix
