#include "platform/memory_credential_store.h"

namespace ombrix {

std::optional<std::string> MemoryCredentialStore::read(const std::string& name) {
    std::lock_guard guard(_lock);
    const auto it = _secrets.find(name);
    if (it == _secrets.end()) return std::nullopt;
    return it->second;
}

void MemoryCredentialStore::write(const std::string& name, const std::string& secret) {
    std::lock_guard guard(_lock);
    if (_failing) throw CredentialStoreError("o cofre de credenciais recusou a gravação");
    _secrets[name] = secret;
}

void MemoryCredentialStore::erase(const std::string& name) {
    std::lock_guard guard(_lock);
    if (_failing) throw CredentialStoreError("o cofre de credenciais recusou a remoção");
    _secrets.erase(name);
}

void MemoryCredentialStore::set_failing(bool failing) {
    std::lock_guard guard(_lock);
    _failing = failing;
}

}  // namespace ombrix
