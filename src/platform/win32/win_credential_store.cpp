// Secrets as generic credentials of the Windows Credential Manager, per
// user: target "OmbrixRecorder/<setting>" is the name the store is given,
// the secret the credential's blob (UTF-8 bytes).

// clang-format off
#include <windows.h>
#include <wincred.h>
// clang-format on

#include "platform/credential_store.h"
#include "utils/wide_text.h"

namespace ombrix {
namespace {

std::string describe(const char* action, DWORD error) {
    return std::string("não foi possível ") + action + " no Gerenciador de Credenciais (erro " + std::to_string(error) +
           ")";
}

class WindowsCredentialStore : public CredentialStore {
public:
    std::optional<std::string> read(const std::string& name) override {
        PCREDENTIALW credential = nullptr;
        if (!CredReadW(widen(name).c_str(), CRED_TYPE_GENERIC, 0, &credential)) return std::nullopt;
        std::string secret(reinterpret_cast<const char*>(credential->CredentialBlob), credential->CredentialBlobSize);
        SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
        CredFree(credential);
        return secret;
    }

    void write(const std::string& name, const std::string& secret) override {
        std::wstring target = widen(name);
        std::wstring user = L"OmbrixRecorder";
        CREDENTIALW credential{};
        credential.Type = CRED_TYPE_GENERIC;
        credential.TargetName = target.data();
        credential.UserName = user.data();
        credential.CredentialBlobSize = static_cast<DWORD>(secret.size());
        credential.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(secret.data()));
        credential.Persist = CRED_PERSIST_LOCAL_MACHINE;  // this user, on this machine, across log-ons
        if (!CredWriteW(&credential, 0)) throw CredentialStoreError(describe("gravar", GetLastError()));
    }

    void erase(const std::string& name) override {
        if (CredDeleteW(widen(name).c_str(), CRED_TYPE_GENERIC, 0)) return;
        const DWORD error = GetLastError();
        if (error != ERROR_NOT_FOUND) throw CredentialStoreError(describe("remover", error));
    }
};

}  // namespace

std::unique_ptr<CredentialStore> make_platform_credential_store() {
    return std::make_unique<WindowsCredentialStore>();
}

}  // namespace ombrix
