#include "app/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "../lib/scoped_umask.h"
#include "platform/memory_credential_store.h"
#include "utils/dotenv.h"
#include "utils/errors.h"

namespace ombrix {
namespace {

namespace fs = std::filesystem;

// Each test gets its own base and home directories and a clean environment
// for every variable the store reads.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("ombrix-config-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "base");
        for (const auto& info : setting_infos()) ::unsetenv(std::string(info.name).c_str());
    }
    void TearDown() override {
        fs::remove_all(root);
        for (const auto& info : setting_infos()) ::unsetenv(std::string(info.name).c_str());
    }

    void write_env(const std::string& text) { std::ofstream(root / "base" / ".env", std::ios::binary) << text; }
    std::string read_env() {
        std::ifstream in(root / "base" / ".env", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void load(Config& c) { c.load({root / "base", root / "home", &store}); }

    fs::path root;
    MemoryCredentialStore store;
};

TEST_F(ConfigTest, DefaultsWithoutEnvFileAndDirectoriesCreated) {
    Config c;
    load(c);
    EXPECT_EQ(c.CLAUDE_MODEL.get(), "claude-opus-4-6");
    EXPECT_EQ(c.SCREENSHOT_DIR.get(), (root / "home" / ".ombrix-recorder" / "screenshots").string());
    EXPECT_EQ(c.RECORDINGS_DIR.get(), (root / "home" / ".ombrix-recorder" / "recordings").string());
    EXPECT_TRUE(fs::is_directory(c.SCREENSHOT_DIR.get()));
    EXPECT_TRUE(fs::is_directory(c.RECORDINGS_DIR.get()));
    for (const fs::path& dir :
         {root / "home" / ".ombrix-recorder", fs::path(c.SCREENSHOT_DIR.get()), fs::path(c.RECORDINGS_DIR.get())})
        EXPECT_EQ(mode_of(dir), 0700u) << dir;  // made for the user alone
    EXPECT_EQ(c.value_text("OVERLAY_OPACITY"), "0.85");
    EXPECT_EQ(c.value_text("SCREENSHOT_MAX_WIDTH"), "800");
    EXPECT_EQ(c.value_text("SCREENSHOT_QUALITY"), "65");
    EXPECT_EQ(c.value_text("CAPTURE_CLIPBOARD"), "false");
    EXPECT_EQ(c.value_text("VALIDATE_FIELD_VALUES"), "true");
    EXPECT_EQ(c.value_text("STOP_HOTKEY"), "ctrl+shift+F10");
    EXPECT_EQ(c.value_text("NOPE"), std::nullopt);
    EXPECT_FALSE(fs::exists(root / "base" / ".env"));
}

TEST_F(ConfigTest, EnvFileEnvironmentAndCredentialStore) {
    write_env(
        "CLAUDE_MODEL=\n"
        "ANTHROPIC_API_KEY=sk-from-file\n"
        "PLATFORM_API_URL=https://file\n"
        "SCREENSHOT_QUALITY=10\n"
        "SCREENSHOT_FORMAT=png\n");
    ::setenv("PLATFORM_API_URL", " https://env ", 1);
    store.write(credential_entry_name("PLATFORM_JWT_TOKEN"), "jwt-stored");
    Config c;
    load(c);
    EXPECT_EQ(c.CLAUDE_MODEL.get(), "");                   // present but empty: no default
    EXPECT_EQ(c.PLATFORM_API_URL.get(), " https://env ");  // the environment wins, untrimmed
    EXPECT_EQ(c.ANTHROPIC_API_KEY.get(), "sk-from-file");
    EXPECT_EQ(c.PLATFORM_JWT_TOKEN.get(), "jwt-stored");
    EXPECT_EQ(c.SCREENSHOT_QUALITY.get(), 65);  // not read from the environment
    EXPECT_EQ(c.SCREENSHOT_FORMAT.get(), "jpeg");
}

TEST_F(ConfigTest, PersistMovesSecretsToTheStoreAndRewritesTheFile) {
    write_env("# minhas configurações\nANTHROPIC_API_KEY=sk-from-file\nFOO=bar\nPLATFORM_API_URL=https://x");
    Config c;
    load(c);
    c.PLATFORM_API_URL.set("");
    c.PLATFORM_AUTH_EMAIL.set("ana@example.com");
    c._persist_env();
    EXPECT_EQ(store.read(credential_entry_name("ANTHROPIC_API_KEY")), "sk-from-file");
    EXPECT_EQ(store.read(credential_entry_name("PLATFORM_JWT_TOKEN")), std::nullopt);
    EXPECT_EQ(read_env(),
              "# minhas configurações\nFOO=bar\nPLATFORM_API_URL=\nCLAUDE_MODEL=claude-opus-4-6\nRECORDINGS_DIR=" +
                  c.RECORDINGS_DIR.get() + "\nPLATFORM_AUTH_EMAIL=ana@example.com\n");

    // An empty secret removes the stored one.
    c.ANTHROPIC_API_KEY.set("");
    c._persist_env();
    EXPECT_EQ(store.read(credential_entry_name("ANTHROPIC_API_KEY")), std::nullopt);
    for (const auto& entry : fs::directory_iterator(root / "base"))
        EXPECT_TRUE(entry.path().filename() == ".env" || entry.path().filename() == ".env.lock")
            << "temporary file left behind: " << entry.path();
}

// A key in .env, the store empty or not, the environment the same or
// another: after a save of another setting, no key is lost, .env keeps a
// key only when the store holds a different one (and the user is told
// which file), and the environment's key is used for the run, never
// stored.
TEST_F(ConfigTest, AKeyInTheFileMovesToTheStoreWithoutLosingAny) {
    struct Case {
        const char* name;
        std::optional<std::string> stored, environment;
        std::string used, stored_after;
        bool line_kept;
    };
    const Case cases[] = {
        {"store empty, no environment", std::nullopt, std::nullopt, "sk-file", "sk-file", false},
        {"store empty, the environment's the same", std::nullopt, "sk-file", "sk-file", "sk-file", false},
        {"store empty, another in the environment", std::nullopt, "sk-env", "sk-env", "sk-file", false},
        {"store holds it, another in the environment", "sk-file", "sk-env", "sk-env", "sk-file", false},
        {"store holds it, no environment", "sk-file", std::nullopt, "sk-file", "sk-file", false},
        {"store holds another", "sk-stored", std::nullopt, "sk-file", "sk-stored", true},
        {"store holds another, the environment's the same as the file", "sk-stored", "sk-file", "sk-file", "sk-stored",
         true},
        {"store holds another, a third in the environment", "sk-stored", "sk-env", "sk-env", "sk-stored", true},
    };
    for (const auto& c : cases) {
        store.erase(credential_entry_name("ANTHROPIC_API_KEY"));
        if (c.stored) store.write(credential_entry_name("ANTHROPIC_API_KEY"), *c.stored);
        if (c.environment)
            ::setenv("ANTHROPIC_API_KEY", c.environment->c_str(), 1);
        else
            ::unsetenv("ANTHROPIC_API_KEY");
        write_env("ANTHROPIC_API_KEY=sk-file\nCLAUDE_MODEL=m1\n");
        Config config;
        load(config);
        EXPECT_EQ(config.ANTHROPIC_API_KEY.get(), c.used) << c.name;
        const auto warnings = config.load_warnings();
        EXPECT_EQ(warnings.size(), c.line_kept ? 1u : 0u) << c.name;
        if (!warnings.empty()) {
            EXPECT_EQ(warnings[0], "Aviso: o arquivo " + (root / "base" / ".env").string() +
                                       " contém outra ANTHROPIC_API_KEY, diferente da guardada no cofre de "
                                       "credenciais; remova a linha do arquivo ou salve a chave certa nas "
                                       "Configurações")
                << c.name;
        }
        config.CLAUDE_MODEL.set("m2");
        config._persist_env();
        EXPECT_EQ(store.read(credential_entry_name("ANTHROPIC_API_KEY")), c.stored_after) << c.name;
        EXPECT_EQ(read_env().find("ANTHROPIC_API_KEY=sk-file") != std::string::npos, c.line_kept) << c.name;
        EXPECT_NE(read_env().find("CLAUDE_MODEL=m2"), std::string::npos) << c.name;
        EXPECT_EQ(read_env().find("sk-env"), std::string::npos) << c.name;
    }
    ::unsetenv("ANTHROPIC_API_KEY");
}

// A value with a line break would add lines of its own to .env: nothing at
// all is stored, neither the file nor the secrets.
TEST_F(ConfigTest, ValuesWithLineBreaksOrNulAreNeverSaved) {
    write_env("PLATFORM_API_URL=https://x\n");
    Config c;
    load(c);
    const std::string cases[] = {"ana@ex.com\nBROWSER=sh -c evil", "a\rb", std::string("a\0b", 3)};
    for (const auto& bad : cases) {
        c.ANTHROPIC_API_KEY.set("sk-new");
        c.PLATFORM_AUTH_EMAIL.set(bad);
        EXPECT_THROW(c._persist_env(), SettingsError);
        EXPECT_EQ(read_env(), "PLATFORM_API_URL=https://x\n");
        EXPECT_EQ(store.read(credential_entry_name("ANTHROPIC_API_KEY")), std::nullopt);
    }
    EXPECT_EQ(saved_value_problem("CLAUDE_MODEL", "x\ny"),
              "O valor de CLAUDE_MODEL não pode conter quebras de linha nem caracteres nulos.");
    EXPECT_EQ(saved_value_problem("CLAUDE_MODEL", "claude-opus-4-6 #1\t"), std::nullopt);
}

// Two copies of the program that each save a setting of their own (a
// sign-in while the settings dialog saves): neither undoes the other, and
// a secret that one of them never touched is neither rewritten nor erased.
TEST_F(ConfigTest, ConcurrentSavesKeepEachOthersChanges) {
    write_env("export ANTHROPIC_API_KEY=sk-old\nFOO=bar\n");
    Config login, dialog;
    load(login);
    load(dialog);
    dialog.CLAUDE_MODEL.set("claude-sonnet");
    dialog.ANTHROPIC_API_KEY.set("sk-new");
    dialog._persist_env();
    // The sign-in read its settings before the dialog saved.
    login.PLATFORM_JWT_TOKEN.set("jwt");
    login.PLATFORM_AUTH_EMAIL.set("ana@ex.com");
    login._persist_env();
    EXPECT_EQ(store.read(credential_entry_name("ANTHROPIC_API_KEY")), "sk-new");
    EXPECT_EQ(store.read(credential_entry_name("PLATFORM_JWT_TOKEN")), "jwt");
    const auto values = parse_dotenv(read_env());
    EXPECT_EQ(values.at("CLAUDE_MODEL"), "claude-sonnet");
    EXPECT_EQ(values.at("PLATFORM_AUTH_EMAIL"), "ana@ex.com");
    EXPECT_EQ(values.at("FOO"), "bar");
    EXPECT_FALSE(values.contains("ANTHROPIC_API_KEY")) << read_env();  // "export " line moved to the store

    // At the same time, many times over: every change arrives.
    std::thread a([&] {
        for (int i = 0; i < 20; ++i) {
            dialog.RECORDINGS_DIR.set("/gravacoes/" + std::to_string(i));
            dialog._persist_env();
        }
    });
    std::thread b([&] {
        for (int i = 0; i < 20; ++i) {
            login.PLATFORM_API_URL.set("https://p" + std::to_string(i));
            login._persist_env();
        }
    });
    a.join();
    b.join();
    const auto final_values = parse_dotenv(read_env());
    EXPECT_EQ(final_values.at("RECORDINGS_DIR"), "/gravacoes/19");
    EXPECT_EQ(final_values.at("PLATFORM_API_URL"), "https://p19");
    EXPECT_EQ(final_values.at("CLAUDE_MODEL"), "claude-sonnet");
}

// A secret cleared in the settings is removed from .env whatever form its
// line has (after a byte order mark, with "export ").
TEST_F(ConfigTest, ClearedSecretsLeaveNoLineBehind) {
    write_env("\xEF\xBB\xBFPLATFORM_JWT_TOKEN=old-jwt\n  export   ANTHROPIC_API_KEY = sk-old\n");
    Config c;
    load(c);
    EXPECT_EQ(c.PLATFORM_JWT_TOKEN.get(), "old-jwt");
    EXPECT_EQ(c.ANTHROPIC_API_KEY.get(), "sk-old");
    c.PLATFORM_JWT_TOKEN.set("");
    c.ANTHROPIC_API_KEY.set("");
    c._persist_env();
    const std::string text = read_env();
    EXPECT_EQ(text.find("old"), std::string::npos) << text;
    // A new start, without the variables this process took from the file.
    ::unsetenv("PLATFORM_JWT_TOKEN");
    ::unsetenv("ANTHROPIC_API_KEY");
    Config again;
    load(again);
    EXPECT_EQ(again.PLATFORM_JWT_TOKEN.get(), "");
    EXPECT_EQ(again.ANTHROPIC_API_KEY.get(), "");
}

TEST_F(ConfigTest, PersistFailuresAreReportedAndLoseNothing) {
    write_env("ANTHROPIC_API_KEY=sk-keep\n");
    Config c;
    load(c);
    store.set_failing(true);
    try {
        c._persist_env();
        ADD_FAILURE() << "no error";
    } catch (const SettingsError& e) {
        EXPECT_NE(std::string(e.what()).find("ANTHROPIC_API_KEY"), std::string::npos);
        EXPECT_EQ(std::string(e.what()).find("sk-keep"), std::string::npos) << "secret in the message";
    }
    // The store refused the key: its line stays in the file, and nothing
    // else of the save is written (no half-saved settings).
    EXPECT_EQ(read_env(), "ANTHROPIC_API_KEY=sk-keep\n");

    if (::geteuid() != 0) {  // root writes through permissions
        store.set_failing(false);
        ::chmod((root / "base").c_str(), 0500);
        EXPECT_THROW(c._persist_env(), SettingsError);
        ::chmod((root / "base").c_str(), 0700);
    }
}

TEST_F(ConfigTest, PersistIntoAnUnwritablePlaceFails) {
    Config c;
    c.load({root / "base" / "missing" / "dir", root / "home", &store});
    EXPECT_THROW(c._persist_env(), SettingsError);
}

TEST_F(ConfigTest, SettingsAreReadAsWholeValuesWhileAssigned) {
    Config c;
    const std::string a(1000, 'a');
    const std::string b(2000, 'b');
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) c.CLAUDE_MODEL.set(i % 2 ? a : b);
    });
    for (int i = 0; i < 2000; ++i) {
        const std::string v = c.CLAUDE_MODEL.get();
        EXPECT_TRUE(v == a || v == b || v == "claude-opus-4-6");
    }
    writer.join();
}

}  // namespace
}  // namespace ombrix
