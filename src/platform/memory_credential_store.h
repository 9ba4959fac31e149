#pragma once

#include <map>
#include <mutex>

#include "platform/credential_store.h"

namespace ombrix {

// Keeps secrets in this process only. Tests can make it refuse writes.
class MemoryCredentialStore : public CredentialStore {
public:
    std::optional<std::string> read(const std::string& name) override;
    void write(const std::string& name, const std::string& secret) override;
    void erase(const std::string& name) override;

    void set_failing(bool failing);

private:
    std::mutex _lock;
    std::map<std::string, std::string> _secrets;
    bool _failing = false;
};

}  // namespace ombrix
