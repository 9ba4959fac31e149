#pragma once

// The list of steps that goes with a script to the automation platform,
// derived from the script's lines alone.

#include <string>
#include <string_view>
#include <vector>

#include "models/actions.h"

namespace ombrix {

struct ManifestStep {
    std::string id;
    std::string name;
    std::string type = "action";
    int index = 0;
};

// One step per line that starts in the first column and is not blank, a
// section header, a comment or a bracketed setting.
std::vector<ManifestStep> generate_steps_manifest(std::string_view script);

// The manifest as JSON: objects with "id", "name", "type", "index".
Json manifest_to_json(const std::vector<ManifestStep>& steps);

// The id of a step name: lower case (full Unicode mapping), spaces and "-"
// as "_", then only "_" and Unicode letters and numbers kept.
std::string step_id(std::string_view name);

}  // namespace ombrix
