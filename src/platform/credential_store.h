#pragma once

// The operating system's protected per-user store for the two secrets.
// Backends: Windows Credential Manager, libsecret (Secret Service) on Linux,
// and an in-process store for tests (OMBRIX_CREDENTIAL_STORE=memory).

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace ombrix {

// A read, write or erase the store refused. The message never holds the
// secret itself.
class CredentialStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // The secret stored under `name`, or nothing when there is none or the
    // store cannot be reached.
    virtual std::optional<std::string> read(const std::string& name) = 0;
    // Replaces the secret under `name`. Throws CredentialStoreError.
    virtual void write(const std::string& name, const std::string& secret) = 0;
    // Removes the entry; a missing entry is no error. Throws CredentialStoreError.
    virtual void erase(const std::string& name) = 0;
};

// The store this process uses: the in-memory one when
// OMBRIX_CREDENTIAL_STORE=memory, otherwise the platform's.
std::unique_ptr<CredentialStore> make_credential_store();

}  // namespace ombrix
