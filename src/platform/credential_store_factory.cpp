#include <cstdlib>
#include <string_view>

#include "platform/memory_credential_store.h"

namespace ombrix {

std::unique_ptr<CredentialStore> make_platform_credential_store();  // in the backend

std::unique_ptr<CredentialStore> make_credential_store() {
    const char* choice = std::getenv("OMBRIX_CREDENTIAL_STORE");
    if (choice && std::string_view(choice) == "memory") return std::make_unique<MemoryCredentialStore>();
    return make_platform_credential_store();
}

}  // namespace ombrix
