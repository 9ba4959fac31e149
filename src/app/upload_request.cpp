#include "app/upload_request.h"

#include "generator/steps_manifest.h"
#include "services/platform_client.h"
#include "utils/utf8.h"

namespace ombrix {

std::optional<Json> upload_variable_schema(const Recording* recording) {
    if (!recording || recording->variables.empty()) return std::nullopt;
    Json schema = Json::array();
    for (const auto& v : recording->variables)
        schema.push_back(Json{{"name", v.name}, {"label", v.label}, {"type", v.var_type}, {"required", true}});
    return schema;
}

std::string upload_name(std::string_view field) {
    std::string name(utf8_trim(field));
    return name.empty() ? "Nova Automacao" : name;
}

UploadRequest make_upload_request(std::string_view name_field, std::string_view description_field,
                                  const std::string& script, const Recording* recording) {
    return UploadRequest{upload_name(name_field), std::string(utf8_trim(description_field)), script,
                         manifest_to_json(generate_steps_manifest(script)), upload_variable_schema(recording)};
}

std::string upload_automation(PlatformClient& client, const UploadRequest& request) {
    const Json answer = client.create_automation(request.name, request.description, request.script, request.steps,
                                                 request.variable_schema);
    if (!answer.is_object()) throw PlatformError("a resposta da plataforma não é um objeto JSON");
    const auto id = answer.find("id");
    if (id == answer.end()) return "desconhecido";
    return id->is_string() ? id->get<std::string>() : id->dump();
}

}  // namespace ombrix
