#include "generator/claude_generator.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <vips/vips8>

#include <QCoreApplication>
#include <chrono>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "../lib/fake_messages_api.h"
#include "generator/prompt_templates.h"
#include "generator/robot_formatter.h"
#include "utils/image_utils.h"

namespace ombrix {
namespace {

namespace fs = std::filesystem;

Recording typed_recording(std::string text = "olá") {
    Recording r;
    auto a = std::make_shared<RecordedAction>(ActionType::TYPE_TEXT, 1.0);
    a->text = std::move(text);
    r.add_action(a);
    return r;
}

const std::string SCRIPT =
    "*** Settings ***\nLibrary    ../../python/checkpoint_library.py    completed_steps=${COMPLETED_STEPS}\n"
    "*** Variables ***\n${COMPLETED_STEPS}    ${EMPTY}\n${SCREENSHOT_DIR}     ${TEMPDIR}\n*** Tasks ***\nT\n"
    "    ${skip}=    Should Skip    t\n    Log    ${SCREENSHOT_DIR}";

// A generator for the fake API at `url`, with a short time-out and retry
// waits.
GeneratorOptions options(std::string key, std::string url) {
    GeneratorOptions o;
    o.api_key = std::move(key);
    o.model = "claude-test-model";
    o.base_url = std::move(url);
    o.timeout_ms = 3000;
    o.retry_wait_scale = 0.01;
    return o;
}

class GeneratorTest : public ::testing::Test {
protected:
    GeneratorOptions options(std::string key) { return ombrix::options(std::move(key), api.url() + "/"); }
    std::string failure(ClaudeGenerator& generator, const Recording& recording) {
        try {
            generator.generate_script(recording);
        } catch (const GenerationError& e) {
            return e.what();
        }
        return "(no failure)";
    }

    FakeMessagesApi api;
};

TEST_F(GeneratorTest, SendsOneRequestAndReturnsTheRepairedScript) {
    api.script({{200, answer("Aqui está:\n```robot\n" + SCRIPT + "\n```\nFim."), {}, 0}});
    ClaudeGenerator generator(options("sk-ant-test"));
    std::vector<std::string> progress;
    const std::string script =
        generator.generate_script(typed_recording(), [&](const std::string& m) { progress.push_back(m); });
    EXPECT_EQ(script, fix_common_issues(SCRIPT));
    EXPECT_EQ(progress,
              (std::vector<std::string>{"Construindo mensagem...", "Enviando para Claude (claude-test-model)...",
                                        "Extraindo script da resposta...", "Validando script gerado..."}));
    ASSERT_EQ(api.count(), 1u);
    const auto& request = api.received[0];
    EXPECT_EQ(request.get_header_value("x-api-key"), "sk-ant-test");
    EXPECT_EQ(request.get_header_value("anthropic-version"), "2023-06-01");
    EXPECT_EQ(request.get_header_value("content-type"), "application/json");
    const Json body = Json::parse(request.body);
    EXPECT_EQ(body["model"], "claude-test-model");
    EXPECT_EQ(body["max_tokens"], 8000);
    EXPECT_EQ(body["system"], std::string(SYSTEM_PROMPT));
    ASSERT_EQ(body["messages"].size(), 1u);
    EXPECT_EQ(body["messages"][0]["role"], "user");
    EXPECT_EQ(body["messages"][0]["content"], build_user_message(typed_recording(), {}));
}

TEST_F(GeneratorTest, UndeclaredVariableIsReportedNotFailed) {
    api.script({{200, answer(SCRIPT + "\n    Log    ${missing}"), {}, 0}});
    ClaudeGenerator generator(options("k"));
    std::vector<std::string> progress;
    const auto script = generator.generate_script(typed_recording(), [&](const auto& m) { progress.push_back(m); });
    EXPECT_NE(script.find("${missing}"), std::string::npos);
    EXPECT_EQ(progress.back(), "Aviso: 1 problema(s) no script gerado");
}

TEST_F(GeneratorTest, FailuresAndRetries) {
    struct Case {
        const char* name;
        std::vector<Reply> replies;
        std::string message;
        std::size_t requests;
    };
    const Reply ok{200, answer(SCRIPT), {}, 0};
    const Case cases[] = {
        {"401",
         {{401, api_error("authentication_error", "invalid x-api-key"), {}, 0}},
         "Chave da API Anthropic inválida. Verifique nas Configurações.",
         1},
        {"429 three times",
         {{429, api_error("rate_limit_error", "slow"), {{"retry-after", "1"}}, 0},
          {429, api_error("rate_limit_error", "slow"), {}, 0},
          {429, api_error("rate_limit_error", "slow"), {}, 0}},
         "Limite de requisições da API atingido. Tente novamente em alguns minutos.",
         3},
        {"529 then success", {{529, api_error("overloaded_error", "Overloaded"), {}, 0}, ok}, "(no failure)", 2},
        {"500 three times",
         {{500, api_error("api_error", "boom"), {}, 0},
          {502, "<html>bad gateway</html>", {}, 0},
          {500, api_error("api_error", "Internal server error"), {}, 0}},
         "Erro da API Anthropic (HTTP 500): Internal server error",
         3},
        {"400 is not retried",
         {{400, api_error("invalid_request_error", "max_tokens: too large"), {}, 0}},
         "Erro da API Anthropic (HTTP 400): max_tokens: too large",
         1},
        {"empty content", {{200, R"({"content": []})", {}, 0}}, "Claude retornou resposta vazia. Tente novamente.", 1},
        {"empty text", {{200, answer(""), {}, 0}}, "Claude retornou resposta vazia. Tente novamente.", 1},
        {"time-out is not retried",
         {{200, answer(SCRIPT), {}, 5000}},
         "A requisição expirou (timeout 120s). Tente com menos ações gravadas.",
         1},
    };
    for (const auto& c : cases) {
        FakeMessagesApi fresh;
        {
            std::lock_guard guard(fresh.lock);
            fresh.replies.assign(c.replies.begin(), c.replies.end());
        }
        ClaudeGenerator generator(ombrix::options("k", fresh.url()));
        EXPECT_EQ(failure(generator, typed_recording()), c.message) << c.name;
        EXPECT_EQ(fresh.count(), c.requests) << c.name;
    }
}

// The key goes only to the origin it belongs to: a redirect to another
// origin is not followed (the 307 is the answer), one within it is.
TEST_F(GeneratorTest, TheKeyNeverFollowsARedirectToAnotherOrigin) {
    FakeMessagesApi elsewhere;
    elsewhere.script({{200, answer(SCRIPT), {}, 0}});
    api.script({{307, "", {{"Location", elsewhere.url() + "/v1/messages"}}, 0}});
    ClaudeGenerator generator(options("sk-secret"));
    EXPECT_EQ(failure(generator, typed_recording()), "Erro da API Anthropic (HTTP 307): ");
    EXPECT_EQ(elsewhere.count(), 0u);

    api.script({{307, "", {{"Location", api.url() + "/v1/messages"}}, 0}, {200, answer(SCRIPT), {}, 0}});
    EXPECT_EQ(failure(generator, typed_recording()), "(no failure)");
    ASSERT_EQ(api.count(), 3u);
    EXPECT_EQ(api.received[2].get_header_value("x-api-key"), "sk-secret");
}

TEST_F(GeneratorTest, UnreachableServiceAndMissingInputs) {
    ClaudeGenerator generator(ombrix::options("k", "http://127.0.0.1:1"));  // nothing listens there
    EXPECT_EQ(failure(generator, typed_recording()),
              "Não foi possível conectar à API Anthropic. Verifique sua conexão.");
    EXPECT_EQ(failure(generator, Recording{}), "Nenhuma ação gravada para gerar script.");
    ClaudeGenerator without_key(options(""));
    EXPECT_FALSE(without_key.has_client());
    EXPECT_EQ(failure(without_key, typed_recording()), "Chave da API Anthropic não configurada. Vá em Configurações.");
    without_key.set_api_key("k2");
    EXPECT_TRUE(without_key.has_client());
}

TEST(ScreenshotSelectionTest, SpreadsOverTheRecording) {
    const std::pair<int, std::vector<int>> cases[] = {
        {15, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {16, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {30, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28}},
        {44, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28}},
        {45, {0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42}},
    };
    const std::vector<PixelRect> cover = {{10, 20, 30, 40}};
    for (const auto& [count, positions] : cases) {
        Recording r;
        for (int i = 0; i < count; ++i) {
            r.add_action(std::make_shared<RecordedAction>(ActionType::WAIT, 0.0));  // no screenshot: not counted
            // Kept from the model by the user: not counted either.
            auto withheld = std::make_shared<RecordedAction>(ActionType::CLICK, 0.0);
            withheld->screenshot_path = "withheld" + std::to_string(i);
            withheld->send_screenshot = false;
            r.add_action(withheld);
            auto click = std::make_shared<RecordedAction>(ActionType::CLICK, 0.0);
            click->screenshot_path = "s" + std::to_string(i);
            if (i == 0) click->cover = cover;  // the covered rectangles go with the picture
            r.add_action(click);
        }
        std::vector<ScreenshotToSend> expected;
        for (const int p : positions)
            expected.emplace_back("s" + std::to_string(p), p == 0 ? cover : std::vector<PixelRect>{});
        EXPECT_EQ(select_screenshots(r), expected) << count;
    }
}

TEST(ExtractScriptTest, FenceRules) {
    const std::pair<std::string, std::string> cases[] = {
        {"Preamble.\n```robot\n  *** Tasks ***\nT\n```\nafter", "*** Tasks ***\nT"},
        {"```text\n*** Tasks ***\n```", "*** Tasks ***"},
        {"intro\n```robot\n*** Tasks ***\nT\n    Log    cut off",
         "intro\n```robot\n*** Tasks ***\nT\n    Log    cut off"},
        {"  no fence at all  \n", "  no fence at all  \n"},
        {"```", "```"},
        {"```text but no line feed", "```text but no line feed"},
        {"```python\nx\n```\n```robot\nA\n```", "A"},
        // The info string is a word: none of it stays in the script.
        {"```robotframework\n*** Tasks ***\n```", "*** Tasks ***"},
        {"```Robot\r\n*** Tasks ***\r\n```", "*** Tasks ***"},
        {"```robot-fw\n*** Tasks ***\n```", "*** Tasks ***"},
        {"```\n*** Tasks ***\n```", "*** Tasks ***"},
    };
    for (const auto& [text, script] : cases) EXPECT_EQ(extract_script(text), script) << text;
}

}  // namespace
}  // namespace ombrix

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // Qt Network needs one
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
