#include "generator/steps_manifest.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

TEST(StepsManifestTest, Ids) {
    const std::pair<const char*, const char*> cases[] = {
        {"Abrir Bloco de Notas", "abrir_bloco_de_notas"},
        {"Digitar Texto no Editor", "digitar_texto_no_editor"},
        {"Preencher Formulário de Login", "preencher_formulário_de_login"},
        {"Emitir NF-e (Série 2)", "emitir_nf_e_série_2"},
        {"${COMPLETED_STEPS}    ${EMPTY}", "completed_steps____empty"},
        {"Library           RPA.Desktop", "library___________rpadesktop"},
        {"ÇÃO Δelta 𝐀bc ①", "ção_δelta_𝐀bc_①"},
        {"!!!", ""},
    };
    for (const auto& [name, id] : cases) EXPECT_EQ(step_id(name), id) << name;
}

TEST(StepsManifestTest, OnlyLinesInTheFirstColumnCount) {
    const auto steps = generate_steps_manifest(
        "*** Settings ***\n"
        "Documentation     Automacao: Abrir Bloco de Notas.\n"
        "...               Gerado automaticamente.\n"
        "\n"
        "# comment\n"
        "[Tags]    x\n"
        "*** Tasks ***\n"
        "Abrir Bloco de Notas\n"
        "    [Documentation]    Abre.\n"
        "\tLog    tab\n"
        "Abrir Bloco de Notas\n");
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].name, "Documentation     Automacao: Abrir Bloco de Notas.");
    EXPECT_EQ(steps[1].id, "_______________gerado_automaticamente");
    EXPECT_EQ(steps[2].id, steps[3].id);
    EXPECT_EQ(steps[3].index, 3);
    EXPECT_EQ(manifest_to_json(steps)[2].dump(),
              R"({"id":"abrir_bloco_de_notas","name":"Abrir Bloco de Notas","type":"action","index":2})");
    EXPECT_TRUE(generate_steps_manifest("").empty());
}

}  // namespace
}  // namespace ombrix
