#pragma once

// The process-wide settings store. Built once at start from the environment,
// the .env file of the application's base directory, and the credential
// store; assigned on the UI thread only, read from any thread.

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/errors.h"

namespace ombrix {

// A setting that could not be stored (the .env file or the credential store).
class SettingsError : public UserError {
public:
    using UserError::UserError;
};

class CredentialStore;

// One named setting. Every read returns a copy taken under the store's single
// lock, so a reader on another thread never sees a value half written.
template <class T>
class Setting {
public:
    Setting(std::mutex& lock, T initial) : _lock(lock), _value(std::move(initial)) {}
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;

    T get() const {
        std::lock_guard guard(_lock);
        return _value;
    }
    void set(T value) {
        std::lock_guard guard(_lock);
        _value = std::move(value);
    }

private:
    std::mutex& _lock;
    T _value;
};

enum class SettingKind { Text, Integer, Real, Boolean };
enum class SettingStorage { None, EnvFile, CredentialStore };

struct SettingInfo {
    std::string_view name;
    SettingKind kind;
    bool from_env;  // read at start from the variable of the same name
    SettingStorage persisted;
};

// Every setting in declaration order.
const std::vector<SettingInfo>& setting_infos();

// Whether a .env line of this name becomes an environment variable: the
// settings, ANTHROPIC_BASE_URL, BROWSER and the program's own OMBRIX_*
// variables. Other lines stay in the file, unread.
bool env_name_is_ours(std::string_view name);
const SettingInfo* find_setting(std::string_view name);

// Where start-up takes its values from.
struct ConfigSources {
    std::filesystem::path base_dir;  // holds .env
    std::filesystem::path home_dir;
    CredentialStore* credentials = nullptr;  // may be null: no secrets then
};

class Config {
    mutable std::mutex _lock;  // the one lock of every setting; declared first

public:
    Config();
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    Setting<std::string> ANTHROPIC_API_KEY{_lock, ""};
    Setting<std::string> CLAUDE_MODEL{_lock, "claude-opus-4-6"};
    Setting<std::string> SCREENSHOT_DIR{_lock, ""};
    Setting<std::string> RECORDINGS_DIR{_lock, ""};
    Setting<std::string> STOP_HOTKEY{_lock, "ctrl+shift+F10"};
    Setting<double> OVERLAY_OPACITY{_lock, 0.85};
    Setting<int> SCREENSHOT_MAX_WIDTH{_lock, 800};
    Setting<std::string> SCREENSHOT_FORMAT{_lock, "jpeg"};
    Setting<int> SCREENSHOT_QUALITY{_lock, 65};
    Setting<std::string> PLATFORM_API_URL{_lock, ""};
    Setting<std::string> PLATFORM_JWT_TOKEN{_lock, ""};
    Setting<std::string> PLATFORM_AUTH_EMAIL{_lock, ""};
    Setting<bool> CAPTURE_CLIPBOARD{_lock, false};
    Setting<bool> VALIDATE_FIELD_VALUES{_lock, true};
    // "Revisar o envio antes de gerar": every generation shows what it
    // will send first. Off: the generation goes at once.
    Setting<bool> REVIEW_BEFORE_GENERATE{_lock, false};

    // Start-up: loads .env into the environment, reads every setting from
    // its variable or default, fills empty secrets from the credential store
    // and creates the working directories.
    void load(const ConfigSources& sources);

    // Creates SCREENSHOT_DIR and RECORDINGS_DIR with their parents. Returns
    // the directories that could not be created.
    std::vector<std::string> ensure_dirs();

    // Stores the persisted settings that this process changed since it
    // loaded or last saved them: the secrets in the credential store, the
    // others as lines of .env, read again and rewritten under a lock file
    // (.env.lock), so that another copy of the program that saved other
    // settings meanwhile keeps them. A secret that .env still holds moves to
    // the store; a file setting without a line is added. Throws
    // SettingsError with the text to show when something could not be
    // stored; what could be stored is stored. A value that cannot be saved
    // (see saved_value_problem) stores nothing.
    void _persist_env();

    // A setting as text: booleans true/false, numbers in their shortest form.
    std::optional<std::string> value_text(std::string_view name) const;
    // Assigns a text setting by name; false for an unknown or non-text one.
    bool set_text(std::string_view name, std::string value);

    std::filesystem::path env_path() const;

    // What the last load found that the user must decide: a secret whose
    // .env line differs from the one the credential store holds ("o arquivo
    // … contém outra ANTHROPIC_API_KEY …"). Said once on the diagnostic sink
    // too.
    std::vector<std::string> load_warnings() const;

private:
    Setting<std::string>* _text_setting(std::string_view name);
    const Setting<std::string>* _text_setting(std::string_view name) const;

    std::filesystem::path _base_dir;
    CredentialStore* _credentials = nullptr;

    std::mutex _persist_lock;  // one persist at a time in this process
    // The persisted settings' values as loaded or last saved, and the
    // secrets whose .env line moves into the credential store at the next
    // save, with the line's value; under _persist_lock.
    std::map<std::string, std::string, std::less<>> _saved_values;
    std::map<std::string, std::string, std::less<>> _secrets_in_file;
    std::vector<std::string> _load_warnings;  // under _lock
};

// Why `value` cannot be saved as the setting `name`: a line break or a NUL
// byte would write lines of its own into .env (another setting, or a
// command for BROWSER). Nothing when it can be saved.
std::optional<std::string> saved_value_problem(std::string_view name, std::string_view value);

// Entry names of the secrets in the credential store.
std::string credential_entry_name(std::string_view setting);

}  // namespace ombrix
