// A password typed during a recording, from the field to the document, the
// request and the platform's variable schema: a secret variable, and none of
// its characters anywhere.

#include <gmock/gmock.h>

#include "../recorder/capture_fixture.h"
#include "app/recording_documents.h"
#include "app/upload_request.h"
#include "generator/prompt_templates.h"

namespace ombrix {
namespace {

class SecretVariablesTest : public CaptureFixture {
protected:
    Recording record_password() {
        FakeAccessibility::Node field;
        field.hit = {200, 200, 400, 230};
        field.control_type = "EditControl";
        field.properties[Property::Name] = std::string("Senha");
        field.properties[Property::IsPassword] = true;
        const int index = tree().add(field);
        RecordingSession session(backend, recording_options(), [this](const ActionPtr& a) { collect(a); });
        session.start("Login");
        input().type("maria");  // the focus unknown, no click: an ordinary field
        input().tap(named_key(NamedKey::tab));
        tree().set_focused(index);
        input().type("Xy7#");
        chord_shift("q");
        input().type("w");
        input().tap(named_key(NamedKey::enter));
        session.stop();
        bind_secret_variables(session.recording());
        return session.take_recording();
    }
    void chord_shift(const char* c) {
        input().key(named_key(NamedKey::shift_l));
        input().key(char_key(c));
        input().key(char_key(c, false));
        input().key(named_key(NamedKey::shift_l, false));
    }
};

TEST_F(SecretVariablesTest, FromTheFieldToTheRequestAndThePlatform) {
    Recording recording = record_password();
    ASSERT_EQ(recording.action_count(), 4u);
    EXPECT_EQ(recording.action_at(0)->text, "maria");
    EXPECT_EQ(action_line(*recording.action_at(2)), "[TXT] Type \"••••••\"");
    EXPECT_EQ(recording.variables, (std::vector<VariableBinding>{{"SENHA", "Senha", "secret", true, "", {}}}));

    // The document holds the variable, never the text, and reads back as a secret.
    const std::string document = recording.to_json(true);
    EXPECT_EQ(document.find("Xy7"), std::string::npos);
    EXPECT_NE(document.find(R"("variable": "SENHA")"), std::string::npos);
    Recording back = recording_from_json(document);
    EXPECT_TRUE(back.action_at(2)->is_secret);
    EXPECT_FALSE(back.action_at(0)->is_secret);
    EXPECT_EQ(action_line(*back.action_at(2)), "[TXT] Type \"••••••\"");

    // The request a generation sends.
    const std::string request = build_user_message(back, {}).dump();
    for (const char* piece : {"Xy7", "#q", "qw"}) EXPECT_EQ(request.find(piece), std::string::npos) << piece;
    EXPECT_NE(request.find(R"(\"type\": \"secret\")"), std::string::npos);

    // Renamed in the variable dialog: still a secret, also for the platform.
    bind_secret_variables(back);
    EXPECT_EQ(back.variables.size(), 1u);
    ASSERT_TRUE(mark_action_as_variable(back, 2, "SENHA_BANCO"));
    EXPECT_EQ(back.variables.back(), (VariableBinding{"SENHA_BANCO", "Senha Banco", "secret", true, "", {}}));
    const auto schema = upload_variable_schema(&back);
    ASSERT_TRUE(schema);
    EXPECT_EQ(schema->back()["type"], "secret");
    EXPECT_EQ(action_line(*back.action_at(2)), "[TXT] Type \"••••••\"");
}

}  // namespace
}  // namespace ombrix
