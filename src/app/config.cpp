#include "app/config.h"

#include <algorithm>
#include <system_error>

#include "models/json.h"
#include "platform/credential_store.h"
#include "utils/atomic_file.h"
#include "utils/diagnostics.h"
#include "utils/dotenv.h"
#include "utils/env.h"
#include "utils/errors.h"
#include "utils/file_lock.h"
#include "utils/private_files.h"
#include "utils/text.h"
#include "utils/utf8.h"

namespace ombrix {

namespace {

constexpr std::string_view SECRET_NAMES[] = {"ANTHROPIC_API_KEY", "PLATFORM_JWT_TOKEN"};
constexpr std::string_view FILE_SETTING_NAMES[] = {"CLAUDE_MODEL", "RECORDINGS_DIR", "PLATFORM_API_URL",
                                                   "PLATFORM_AUTH_EMAIL"};
// The six persisted settings: the secrets, then the file settings.
constexpr std::string_view PERSISTED_NAMES[] = {SECRET_NAMES[0],       SECRET_NAMES[1],       FILE_SETTING_NAMES[0],
                                                FILE_SETTING_NAMES[1], FILE_SETTING_NAMES[2], FILE_SETTING_NAMES[3]};

#ifdef _WIN32
constexpr const char* LINE_BREAK = "\r\n";
#else
constexpr const char* LINE_BREAK = "\n";
#endif

}  // namespace

const std::vector<SettingInfo>& setting_infos() {
    using K = SettingKind;
    using S = SettingStorage;
    static const std::vector<SettingInfo> infos = {
        {"ANTHROPIC_API_KEY", K::Text, true, S::CredentialStore},
        {"CLAUDE_MODEL", K::Text, true, S::EnvFile},
        {"SCREENSHOT_DIR", K::Text, true, S::None},
        {"RECORDINGS_DIR", K::Text, true, S::EnvFile},
        {"STOP_HOTKEY", K::Text, false, S::None},
        {"OVERLAY_OPACITY", K::Real, false, S::None},
        {"SCREENSHOT_MAX_WIDTH", K::Integer, false, S::None},
        {"SCREENSHOT_FORMAT", K::Text, false, S::None},
        {"SCREENSHOT_QUALITY", K::Integer, false, S::None},
        {"PLATFORM_API_URL", K::Text, true, S::EnvFile},
        {"PLATFORM_JWT_TOKEN", K::Text, true, S::CredentialStore},
        {"PLATFORM_AUTH_EMAIL", K::Text, true, S::EnvFile},
        {"CAPTURE_CLIPBOARD", K::Boolean, false, S::None},
        {"VALIDATE_FIELD_VALUES", K::Boolean, false, S::None},
        {"REVIEW_BEFORE_GENERATE", K::Boolean, false, S::None},
    };
    return infos;
}

const SettingInfo* find_setting(std::string_view name) {
    for (const auto& info : setting_infos())
        if (info.name == name) return &info;
    return nullptr;
}

bool env_name_is_ours(std::string_view name) {
    if (name == "ANTHROPIC_BASE_URL" || name == "BROWSER" || name.starts_with("OMBRIX_")) return true;
    const auto& infos = setting_infos();
    return std::any_of(infos.begin(), infos.end(), [&](const SettingInfo& info) { return info.name == name; });
}

std::string credential_entry_name(std::string_view setting) {
    return "OmbrixRecorder/" + std::string(setting);
}

std::optional<std::string> saved_value_problem(std::string_view name, std::string_view value) {
    if (value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos) return std::nullopt;
    return "O valor de " + std::string(name) + " não pode conter quebras de linha nem caracteres nulos.";
}

Config::Config() {
    // Until start-up has run, the working directories point below the
    // current directory's notion of home.
    const auto base = utf8_path(get_env("HOME").value_or(".")) / ".ombrix-recorder";
    SCREENSHOT_DIR.set(path_utf8(base / "screenshots"));
    RECORDINGS_DIR.set(path_utf8(base / "recordings"));
}

Setting<std::string>* Config::_text_setting(std::string_view name) {
    return const_cast<Setting<std::string>*>(static_cast<const Config*>(this)->_text_setting(name));
}

const Setting<std::string>* Config::_text_setting(std::string_view name) const {
    if (name == "ANTHROPIC_API_KEY") return &ANTHROPIC_API_KEY;
    if (name == "CLAUDE_MODEL") return &CLAUDE_MODEL;
    if (name == "SCREENSHOT_DIR") return &SCREENSHOT_DIR;
    if (name == "RECORDINGS_DIR") return &RECORDINGS_DIR;
    if (name == "STOP_HOTKEY") return &STOP_HOTKEY;
    if (name == "SCREENSHOT_FORMAT") return &SCREENSHOT_FORMAT;
    if (name == "PLATFORM_API_URL") return &PLATFORM_API_URL;
    if (name == "PLATFORM_JWT_TOKEN") return &PLATFORM_JWT_TOKEN;
    if (name == "PLATFORM_AUTH_EMAIL") return &PLATFORM_AUTH_EMAIL;
    return nullptr;
}

std::optional<std::string> Config::value_text(std::string_view name) const {
    if (const auto* text = _text_setting(name)) return text->get();
    if (name == "OVERLAY_OPACITY") return format_float(OVERLAY_OPACITY.get());
    if (name == "SCREENSHOT_MAX_WIDTH") return std::to_string(SCREENSHOT_MAX_WIDTH.get());
    if (name == "SCREENSHOT_QUALITY") return std::to_string(SCREENSHOT_QUALITY.get());
    if (name == "CAPTURE_CLIPBOARD") return CAPTURE_CLIPBOARD.get() ? "true" : "false";
    if (name == "VALIDATE_FIELD_VALUES") return VALIDATE_FIELD_VALUES.get() ? "true" : "false";
    if (name == "REVIEW_BEFORE_GENERATE") return REVIEW_BEFORE_GENERATE.get() ? "true" : "false";
    return std::nullopt;
}

bool Config::set_text(std::string_view name, std::string value) {
    auto* setting = _text_setting(name);
    if (!setting) return false;
    setting->set(std::move(value));
    return true;
}

std::vector<std::string> Config::load_warnings() const {
    std::lock_guard guard(_lock);
    return _load_warnings;
}

std::filesystem::path Config::env_path() const {
    std::lock_guard guard(_lock);
    return _base_dir / ".env";
}

void Config::load(const ConfigSources& sources) {
    {
        std::lock_guard guard(_lock);
        _base_dir = sources.base_dir;
        _credentials = sources.credentials;
    }
    // An existing environment variable wins over the file; the file's own
    // value stays at hand for platforms that cannot hold an empty variable.
    // A .env that someone else owns or can change is not read at all, and
    // only the names this program reads become variables: a line such as
    // PYTHONPATH or LD_PRELOAD would reach every child process.
    std::map<std::string, std::string> file_values;
    const auto env_file = env_path();
    std::error_code missing;
    if (std::filesystem::exists(env_file, missing)) {
        if (const auto distrust = why_not_trusted_settings_file(env_file))
            diagnostic_line("Aviso: o arquivo .env não é usado: " + *distrust);
        else
            file_values = load_dotenv(env_file, env_name_is_ours);
    }
    auto lookup = [&](std::string_view name) -> std::optional<std::string> {
        if (auto value = get_env(std::string(name))) return value;
        if (const auto it = file_values.find(std::string(name)); it != file_values.end()) return it->second;
        return std::nullopt;
    };

    const auto app_dir = sources.home_dir / ".ombrix-recorder";
    SCREENSHOT_DIR.set(path_utf8(app_dir / "screenshots"));
    RECORDINGS_DIR.set(path_utf8(app_dir / "recordings"));
    for (const auto& info : setting_infos()) {
        if (!info.from_env) continue;
        if (auto value = lookup(info.name)) set_text(info.name, std::move(*value));
    }
    // A secret in .env leaves it for the credential store at the next save,
    // the line's own value (an environment variable that differs is used
    // for this run only), when the store holds none or the same. A line
    // that differs from what the store holds is neither moved nor dropped:
    // the user is told, and decides.
    std::map<std::string, std::string, std::less<>> to_move;
    std::vector<std::string> warnings;
    for (const auto name : SECRET_NAMES) {
        auto* setting = _text_setting(name);
        std::optional<std::string> stored;
        if (sources.credentials) stored = sources.credentials->read(credential_entry_name(name));
        if (setting->get().empty() && stored) setting->set(*stored);
        const auto line = file_values.find(std::string(name));
        if (line == file_values.end() || line->second.empty()) continue;
        if (!stored || stored->empty() || *stored == line->second) {
            to_move[std::string(name)] = line->second;
            continue;
        }
        warnings.push_back("Aviso: o arquivo " + path_utf8(env_file) + " contém outra " + std::string(name) +
                           ", diferente da guardada no cofre de credenciais; remova a linha do arquivo ou salve a "
                           "chave certa nas Configurações");
    }
    for (const auto& warning : warnings) diagnostic_line(warning);
    {
        std::lock_guard guard(_lock);
        _load_warnings = warnings;
    }
    {
        std::lock_guard guard(_persist_lock);
        _saved_values.clear();
        for (const auto name : PERSISTED_NAMES) _saved_values[std::string(name)] = _text_setting(name)->get();
        _secrets_in_file = std::move(to_move);
    }
    for (const auto& dir : ensure_dirs()) diagnostic_line("Aviso: não foi possível criar o diretório " + dir);
}

std::vector<std::string> Config::ensure_dirs() {
    std::vector<std::string> failed;
    for (const auto& dir : {SCREENSHOT_DIR.get(), RECORDINGS_DIR.get()}) {
        std::error_code error;
        create_private_directories(utf8_path(dir), error);
        if (error) failed.push_back(dir);
    }
    return failed;
}

void Config::_persist_env() {
    for (const auto name : PERSISTED_NAMES)
        if (auto problem = saved_value_problem(name, _text_setting(name)->get())) throw SettingsError(*problem);

    std::lock_guard persisting(_persist_lock);
    const auto path = env_path();
    std::vector<std::string> problems;
    // Another copy of the program (a sign-in from the command line, the
    // window) may save at the same time: .env is read and rewritten under
    // the lock, and only what this process changed is written.
    FileLock lock(path.parent_path() / ".env.lock");
    if (lock.opened() && !lock.locked())
        throw SettingsError("Não foi possível salvar todas as configurações:\noutro processo está salvando " +
                            path_utf8(path));

    const auto changed = [&](std::string_view name) {
        const auto saved = _saved_values.find(name);
        return saved == _saved_values.end() || saved->second != _text_setting(name)->get();
    };
    std::map<std::string, std::string, std::less<>> now_saved;

    // An existing file that cannot be read is left alone: rewriting it
    // from nothing would lose its other lines.
    std::string existing;
    bool readable = true;
    std::error_code exists_error;
    if (std::filesystem::exists(path, exists_error)) {
        const auto text = read_file(path);
        readable = text.has_value();
        if (text) existing = *text;
    }

    EnvRewrite rewrite;
    rewrite.line_break = LINE_BREAK;
    CredentialStore* store = nullptr;
    {
        std::lock_guard guard(_lock);
        store = _credentials;
    }
    const auto file_values = parse_dotenv(existing);
    for (const auto name : SECRET_NAMES) {
        // A secret that .env still holds as this process read it moves to
        // the store, the line's value (not an environment variable's).
        // Otherwise an unchanged secret is left alone: a store that could
        // not be read at start is never erased on that account, and a newer
        // secret saved by another process is never overwritten.
        const auto planned = _secrets_in_file.find(name);
        const auto line = file_values.find(std::string(name));
        const bool move_from_file =
            planned != _secrets_in_file.end() && line != file_values.end() && line->second == planned->second;
        if (!changed(name) && !move_from_file) continue;
        const std::string value = changed(name) ? _text_setting(name)->get() : planned->second;
        if (!changed(name) && store) {
            // A store that could not be reached at start may hold another
            // secret now: that one is not overwritten, nor the line dropped.
            const auto now = store->read(credential_entry_name(name));
            if (now && !now->empty() && *now != value) continue;
        }
        try {
            if (!store) throw CredentialStoreError("não há cofre de credenciais");
            if (value.empty())
                store->erase(credential_entry_name(name));
            else
                store->write(credential_entry_name(name), value);
            // A secret whose store refused it keeps its .env line, so that
            // it is not lost at the next start.
            rewrite.dropped_keys.emplace_back(name);
            now_saved[std::string(name)] = _text_setting(name)->get();
        } catch (const CredentialStoreError& e) {
            problems.push_back(std::string(name) + ": o cofre de credenciais do sistema não a guardou (" + e.what() +
                               "). Inicie ou desbloqueie o chaveiro do sistema (no Windows, o Gerenciador de "
                               "Credenciais) e salve de novo.");
        }
    }
    // A secret the store refused: nothing else is written either, so that
    // the settings on disk never hold half of a save.
    if (!problems.empty()) {
        for (auto& [name, value] : now_saved) {
            _saved_values[name] = value;
            _secrets_in_file.erase(name);
        }
        std::string message = "Não foi possível salvar todas as configurações:";
        for (const auto& p : problems) message += "\n" + p;
        throw SettingsError(message);
    }
    for (const auto name : FILE_SETTING_NAMES) {
        rewrite.file_settings.emplace_back(name, _text_setting(name)->get());
        if (!changed(name)) rewrite.kept_keys.emplace_back(name);
    }

    if (!readable) {
        problems.push_back("não foi possível ler " + path_utf8(path));
    } else {
        try {
            write_file_atomically(path, rewrite_dotenv(existing, rewrite));
            for (const auto& [name, value] : rewrite.file_settings) now_saved[name] = value;
        } catch (const std::exception& e) {
            problems.push_back(e.what());
        }
    }
    for (auto& [name, value] : now_saved) {
        _saved_values[name] = value;
        _secrets_in_file.erase(name);
    }

    if (!problems.empty()) {
        std::string message = "Não foi possível salvar todas as configurações:";
        for (const auto& p : problems) message += "\n" + p;
        throw SettingsError(message);
    }
}

}  // namespace ombrix
