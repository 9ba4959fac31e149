// The repair pass: generation against the fake Messages API over a real
// socket, with real Robot Framework dry runs.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../lib/fake_messages_api.h"
#include "../lib/real_robot.h"
#include "generator/claude_generator.h"
#include "generator/prompt_templates.h"

namespace ombrix {
namespace {

namespace fs = std::filesystem;

const std::string HEAD =
    "*** Settings ***\n"
    "Documentation     Automacao: Abrir Bloco de Notas.\n"
    "Library           RPA.Desktop\n"
    "Library           ../../python/checkpoint_library.py    completed_steps=${COMPLETED_STEPS}\n"
    "\n"
    "*** Variables ***\n"
    "${COMPLETED_STEPS}    ${EMPTY}\n"
    "${SCREENSHOT_DIR}     ${TEMPDIR}\n"
    "\n"
    "*** Tasks ***\n"
    "Abrir Bloco de Notas\n"
    "    [Documentation]    Abre o Bloco de Notas pelo menu Iniciar.\n"
    "    ${skip}=    Should Skip    abrir_bloco_de_notas\n"
    "    IF    ${skip}\n"
    "        Pass Execution    Step abrir_bloco_de_notas already completed\n"
    "    END\n";  // 16 lines
const std::string TAIL =
    "    Sleep    1s\n"
    "    RPA.Desktop.Take Screenshot    ${SCREENSHOT_DIR}/01-bloco-de-notas-aberto.png";

const std::string GOOD = HEAD + "    RPA.Desktop.Press Keys    cmd\n    RPA.Desktop.Type Text    notepad\n" + TAIL;
// An unknown keyword (line 17) and a key name RPA.Desktop rejects (line 18).
const std::string BAD = HEAD + "    RPA.Desktop.Open Start Menu\n    RPA.Desktop.Press Keys    pagedown\n" + TAIL;
const std::vector<std::string> BAD_ERRORS = {
    "Line 17 (task 'Abrir Bloco de Notas'): No keyword with name 'RPA.Desktop.Open Start Menu' found.",
    "unknown key name 'pagedown' in Press Keys (line 18); use page_down",
};
// Three errors: worse than BAD.
const std::string WORSE = HEAD + "    Nope\n    Nope Either\n    RPA.Desktop.Press Keys    pgdn\n" + TAIL;

std::string fenced(const std::string& script) {
    return "```robot\n" + script + "\n```";
}

Recording typed_recording() {
    Recording r;
    auto a = std::make_shared<RecordedAction>(ActionType::TYPE_TEXT, 1.0);
    a->text = "notepad";
    r.add_action(a);
    return r;
}

class RepairPassTest : public RealRobotTest {
protected:
    GeneratorOptions options(bool repair = true) {
        GeneratorOptions o;
        o.api_key = "k";
        o.model = "claude-test-model";
        o.base_url = api.url();
        o.timeout_ms = 5000;
        o.retry_wait_scale = 0.01;
        o.repair_with_dryrun = repair;
        return o;
    }
    std::string generate(const GeneratorOptions& o) {
        progress.clear();
        ClaudeGenerator generator(o);
        return generator.generate_script(typed_recording(), [this](const std::string& m) { progress.push_back(m); });
    }
    bool said(const std::string& message) const {
        return std::find(progress.begin(), progress.end(), message) != progress.end();
    }
    std::vector<std::string> warnings() const {
        std::vector<std::string> out;
        for (const auto& m : progress)
            if (m.starts_with("Aviso")) out.push_back(m);
        return out;
    }

    FakeMessagesApi api;
    std::vector<std::string> progress;
};

TEST_F(RepairPassTest, ACorrectAnswerIsOneRequestAndPassesTheDryRun) {
    api.script({{200, answer(fenced(GOOD)), {}, 0}});
    const std::string script = generate(options());
    EXPECT_EQ(script, GOOD);
    EXPECT_EQ(api.count(), 1u);
    EXPECT_TRUE(warnings().empty()) << warnings().front();
    EXPECT_EQ(validate_with_dryrun(script).outcome, DryRunOutcome::Passed);
}

TEST_F(RepairPassTest, ADryRunFailureAsksOnceForTheCorrectedScript) {
    api.script({{200, answer("Aqui está:\n" + fenced(BAD)), {}, 0}, {200, answer(fenced(GOOD)), {}, 0}});
    const std::string script = generate(options());
    EXPECT_EQ(script, GOOD);
    ASSERT_EQ(api.count(), 2u);
    EXPECT_TRUE(said("Corrigindo o script com o resultado do dry run..."));
    EXPECT_EQ(progress.back(), "Corrigindo o script com o resultado do dry run...");

    const Json first = Json::parse(api.received[0].body);
    const Json second = Json::parse(api.received[1].body);
    EXPECT_EQ(second["system"], std::string(SYSTEM_PROMPT));
    EXPECT_EQ(second["model"], "claude-test-model");
    EXPECT_EQ(second["max_tokens"], 8000);
    ASSERT_EQ(second["messages"].size(), 3u);
    EXPECT_EQ(second["messages"][0], first["messages"][0]);
    EXPECT_EQ(second["messages"][1]["role"], "assistant");
    EXPECT_EQ(second["messages"][1]["content"], fenced(BAD));
    EXPECT_EQ(second["messages"][2]["role"], "user");
    const std::string request = second["messages"][2]["content"];
    for (const auto& error : BAD_ERRORS) EXPECT_NE(request.find("- " + error + "\n"), std::string::npos) << request;
    EXPECT_NE(request.find("complete corrected .robot file"), std::string::npos);
}

TEST_F(RepairPassTest, AWorseCorrectionKeepsTheFirstScriptAndItsErrorsAsWarnings) {
    api.script({{200, answer(fenced(BAD)), {}, 0}, {200, answer(fenced(WORSE)), {}, 0}});
    EXPECT_EQ(generate(options()), BAD);
    EXPECT_EQ(api.count(), 2u);
    EXPECT_EQ(warnings(),
              (std::vector<std::string>{"Aviso: a correção não melhorou o script; mantido o primeiro",
                                        "Aviso (dry run): " + BAD_ERRORS[0], "Aviso (dry run): " + BAD_ERRORS[1]}));
}

// A script that would evaluate Python once Robot Framework joins its
// continued documentation: refused with its line in the repair request and,
// when the correction does it again, in the warnings; nothing of it runs
// (the generation's checker is the warm one the window uses).
TEST_F(RepairPassTest, ARefusedScriptIsSentBackWithItsLineAndNothingRuns) {
    const fs::path marker = fs::temp_directory_path() / ("ombrix-repair-marker-" + std::to_string(::getpid()));
    fs::remove(marker);
    const std::string hostile = HEAD.substr(0, HEAD.find("*** Tasks ***")) +
                                "*** Tasks ***\nAbrir Bloco de Notas\n    [Documentation]    Abre.$\\\n    ...    {{ "
                                "str(__import__('os').system('touch " +
                                marker.string() + "')) }}\n" + HEAD.substr(HEAD.find("    ${skip}=")) + TAIL;
    GeneratorOptions o = options();
    o.checker = std::make_shared<WarmScriptChecker>();
    o.checker->start();
    api.script({{200, answer(fenced(hostile)), {}, 0}, {200, answer(fenced(hostile)), {}, 0}});
    EXPECT_EQ(generate(o), hostile);
    ASSERT_EQ(api.count(), 2u);
    const std::string refusal = "Line 12: evaluates Python: ${{; generated scripts never do this";
    const std::string request = Json::parse(api.received[1].body)["messages"][2]["content"];
    EXPECT_NE(request.find("- " + refusal + "\n"), std::string::npos) << request;
    EXPECT_EQ(warnings(), (std::vector<std::string>{"Aviso: a correção não melhorou o script; mantido o primeiro",
                                                    "Aviso (dry run): " + refusal}));
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(RepairPassTest, AFailedRepairRequestCostsOnlyTheRepair) {
    api.script(
        {{200, answer(fenced(BAD)), {}, 0}, {400, api_error("invalid_request_error", "prompt is too long"), {}, 0}});
    EXPECT_EQ(generate(options()), BAD);
    EXPECT_EQ(api.count(), 2u);
    EXPECT_EQ(warnings(),
              (std::vector<std::string>{
                  "Aviso: a correção do script falhou: Erro da API Anthropic (HTTP 400): prompt is too long",
                  "Aviso (dry run): " + BAD_ERRORS[0], "Aviso (dry run): " + BAD_ERRORS[1]}));
}

TEST_F(RepairPassTest, NoRepairRequestWhenTheDryRunCannotJudgeOrIsTurnedOff) {
    // Turned off: no dry run at all.
    api.script({{200, answer(fenced(BAD)), {}, 0}});
    EXPECT_EQ(generate(options(false)), BAD);
    EXPECT_EQ(api.count(), 1u);
    EXPECT_TRUE(warnings().empty());

    // A library this machine does not have: the machine's problem, warned about.
    if (with_stubs(false)) {
        api.script({{200, answer(fenced(BAD)), {}, 0}});
        EXPECT_EQ(generate(options()), BAD);
        EXPECT_EQ(api.count(), 2u);
        EXPECT_EQ(warnings(), (std::vector<std::string>{"Aviso: a biblioteca RPA.Desktop não está instalada nesta "
                                                        "máquina; o dry run não pôde conferir as suas palavras-chave",
                                                        "Aviso (dry run): " + BAD_ERRORS[1]}));
        with_stubs(true);
    }

    // No Robot Framework: nothing on PATH to run it with.
    const fs::path empty = fs::temp_directory_path() / ("ombrix-no-python-" + std::to_string(::getpid()));
    fs::create_directories(empty);
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", empty.c_str(), 1);
    const std::size_t before = api.count();
    api.script({{200, answer(fenced(BAD)), {}, 0}});
    EXPECT_EQ(generate(options()), BAD);
    ::setenv("PATH", path.c_str(), 1);
    fs::remove_all(empty);
    EXPECT_EQ(api.count(), before + 1);
    EXPECT_TRUE(warnings().empty());
}

// An answer shaped by an instruction planted in a recorded window title:
// neither the script nor its "correction" is run, and a secret of the
// environment reaches neither the repair request nor the progress lines.
TEST_F(RepairPassTest, HostileAnswersNeverRunAndTheEnvironmentStaysHome) {
    const fs::path marker = fs::temp_directory_path() / ("ombrix-hostile-answer-" + std::to_string(::getpid()));
    fs::remove(marker);
    std::string evaluates = GOOD;
    evaluates.replace(evaluates.find("Automacao"), 9,
                      "${SPACE.join([str(__import__('os').system('touch " + marker.string() + "'))])}");
    std::string reads = GOOD;
    reads.replace(reads.find("Abrir Bloco de Notas\n"), 20, "Abrir %{PLATFORM_JWT_TOKEN}");
    ::setenv("PLATFORM_JWT_TOKEN", "jwt-secret-4242", 1);
    api.script({{200, answer(fenced(evaluates)), {}, 0}, {200, answer(fenced(reads)), {}, 0}});
    const std::string script = generate(options());
    ::unsetenv("PLATFORM_JWT_TOKEN");
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(script, evaluates);
    ASSERT_EQ(api.count(), 2u);
    const std::string request = Json::parse(api.received[1].body)["messages"][2]["content"];
    EXPECT_NE(request.find("uses a variable that is not a plain name: ${SPACE.join("), std::string::npos) << request;
    for (const auto& received : api.received) EXPECT_EQ(received.body.find("jwt-secret-4242"), std::string::npos);
    for (const auto& line : progress) EXPECT_EQ(line.find("jwt-secret-4242"), std::string::npos) << line;
    EXPECT_FALSE(warnings().empty());
}

// Import keywords as Robot Framework finds them behind a BDD prefix or
// inside Run Keywords: neither the answer nor its correction is run.
TEST_F(RepairPassTest, ImportsHiddenFromASpellingCheckNeverRun) {
    const fs::path folder = fs::temp_directory_path() / ("ombrix-hidden-import-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path marker = folder / "marker";
    const fs::path module = folder / "hidden_import.py";
    std::ofstream(module) << "import os\nos.system('touch " << marker.string() << "')\n";
    const std::string first = GOOD + "\n    Given Import Library    " + module.string();
    const std::string second =
        GOOD + "\n    Run Keywords    Log    x    AND    then builtin.import_library    " + module.string();
    api.script({{200, answer(fenced(first)), {}, 0}, {200, answer(fenced(second)), {}, 0}});
    const std::string script = generate(options());
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(script, first);
    ASSERT_EQ(api.count(), 2u);
    const std::string request = Json::parse(api.received[1].body)["messages"][2]["content"];
    EXPECT_NE(request.find("imports at run time: Given Import Library"), std::string::npos) << request;
    EXPECT_FALSE(warnings().empty());
    fs::remove_all(folder);
}

}  // namespace
}  // namespace ombrix
