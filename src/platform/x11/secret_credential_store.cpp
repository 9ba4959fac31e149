// Secrets in the Secret Service (gnome-keyring, KWallet) through libsecret.
// Each entry carries the attribute "setting" with the setting's name under
// the schema com.ombrix.RpaRecorder.Setting.

#include <libsecret/secret.h>

#include <memory>

#include "platform/credential_store.h"

namespace ombrix {
namespace {

const SecretSchema* schema() {
    static const SecretSchema value = [] {
        SecretSchema s{};
        s.name = "com.ombrix.RpaRecorder.Setting";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"setting", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &value;
}

struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

std::string describe(const char* action, GError* error) {
    std::string text = std::string("não foi possível ") + action + " no cofre de credenciais";
    if (error && error->message) text += std::string(": ") + error->message;
    return text;
}

class SecretCredentialStore : public CredentialStore {
public:
    std::optional<std::string> read(const std::string& name) override {
        GError* raw = nullptr;
        gchar* secret = secret_password_lookup_sync(schema(), nullptr, &raw, "setting", name.c_str(), nullptr);
        ErrorPtr error(raw);
        if (!secret) return std::nullopt;
        std::string value(secret);
        secret_password_free(secret);
        return value;
    }

    void write(const std::string& name, const std::string& secret) override {
        GError* raw = nullptr;
        const std::string label = "Ombrix RPA Recorder: " + name;
        const gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                       secret.c_str(), nullptr, &raw, "setting", name.c_str(), nullptr);
        ErrorPtr error(raw);
        if (!ok) throw CredentialStoreError(describe("gravar", error.get()));
    }

    void erase(const std::string& name) override {
        GError* raw = nullptr;
        secret_password_clear_sync(schema(), nullptr, &raw, "setting", name.c_str(), nullptr);
        ErrorPtr error(raw);
        if (error) throw CredentialStoreError(describe("remover", error.get()));
    }
};

}  // namespace

std::unique_ptr<CredentialStore> make_platform_credential_store() {
    return std::make_unique<SecretCredentialStore>();
}

}  // namespace ombrix
