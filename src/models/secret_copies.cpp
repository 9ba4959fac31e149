#include "models/secret_copies.h"

namespace ombrix {
namespace {

// Characters, not bytes: "ção" is three.
std::size_t characters(std::string_view text) {
    std::size_t count = 0;
    for (const unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

bool scrub(std::string& value, std::string_view secret) {
    const std::string replaced = without_secret(std::string_view(value), secret);
    if (replaced == value) return false;
    value = replaced;
    return true;
}

}  // namespace

std::string without_secret(std::string_view value, std::string_view secret) {
    if (secret.empty() || value.empty()) return std::string(value);
    if (characters(secret) < 4) return value == secret ? std::string(SECRET_TEXT) : std::string(value);
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = value.find(secret); at != std::string_view::npos; at = value.find(secret, from)) {
        out.append(value.substr(from, at - from));
        out.append(SECRET_TEXT);
        from = at + secret.size();
    }
    out.append(value.substr(from));
    return out;
}

Json json_without_secret(const Json& value, std::string_view secret) {
    if (value.is_string()) return without_secret(std::string_view(value.get_ref<const std::string&>()), secret);
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json& item : value) out.push_back(json_without_secret(item, secret));
        return out;
    }
    if (value.is_object()) {
        Json out = Json::object();
        for (const auto& item : value.items())
            out[without_secret(std::string_view(item.key()), secret)] = json_without_secret(item.value(), secret);
        return out;
    }
    return value;
}

std::shared_ptr<const ElementInfo> element_without_secret(const ElementInfo& element, std::string_view secret) {
    auto copy = std::make_shared<ElementInfo>(element);
    bool changed = false;
    for (std::string* text : {&copy->name, &copy->help_text, &copy->value, &copy->legacy_value,
                              &copy->legacy_description, &copy->aria_properties, &copy->locators_note})
        changed = scrub(*text, secret) || changed;
    for (auto& parent : copy->parent_chain) changed = scrub(parent.name, secret) || changed;
    for (auto& candidate : copy->locators) changed = scrub(candidate.locator, secret) || changed;
    Json patterns = json_without_secret(copy->patterns, secret);
    if (patterns != copy->patterns) {
        copy->patterns = std::move(patterns);
        changed = true;
    }
    for (auto& member : copy->kept_members) {
        Json value = json_without_secret(member.value, secret);
        if (value != member.value) {
            member.value = std::move(value);
            changed = true;
        }
    }
    if (!changed) return nullptr;
    return copy;
}

}  // namespace ombrix
