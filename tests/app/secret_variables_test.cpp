// A password typed during a recording, from the field to the document, the
// request and the platform's variable schema: a secret variable, and none of
// its characters anywhere.

#include <gmock/gmock.h>

#include "../recorder/capture_fixture.h"
#include "app/current_recording.h"
#include "app/recording_documents.h"
#include "app/upload_request.h"
#include "generator/prompt_templates.h"
#include "models/secret_copies.h"

namespace ombrix {
namespace {

class SecretVariablesTest : public CaptureFixture {
protected:
    // The form's password field; its index in the tree.
    int add_password_field() {
        FakeAccessibility::Node field;
        field.hit = {200, 200, 400, 230};
        field.control_type = "EditControl";
        field.properties[Property::Name] = std::string("Senha");
        field.properties[Property::IsPassword] = true;
        return tree().add(field);
    }
    // "Xy7#", Shift+q (which the fake keyboard types as "q"), "w".
    void type_password() {
        input().type("Xy7#");
        chord_shift("q");
        input().type("w");
    }
    Recording record_password() {
        const int index = add_password_field();
        RecordingSession session(backend, recording_options(), [this](const ActionPtr& a) { collect(a); });
        session.start("Login");
        input().type("maria");  // the focus unknown, no click: an ordinary field
        input().tap(named_key(NamedKey::tab));
        tree().set_focused(index);
        type_password();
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

// What went into a password field leaves every later copy as the recording
// runs: a field that echoes it (its value and text, as its snapshot reads
// them) and a window title that repeats it arrive without it, in the
// document and the request alike.
TEST_F(SecretVariablesTest, WhatWasTypedIntoThePasswordFieldLeavesEveryLaterCopy) {
    const int password = add_password_field();
    FakeAccessibility::Node echo;
    echo.hit = {200, 300, 400, 330};
    echo.control_type = "EditControl";
    echo.properties[Property::Name] = std::string("Você digitou Xy7#qw");
    echo.patterns = {Pattern::Value, Pattern::Text};
    echo.fields = {{PatternField::ValueValue, std::string("Xy7#qw")}};
    echo.text = "Xy7#qw";
    tree().add(echo);
    RecordingSession session(backend, recording_options(), [this](const ActionPtr& a) { collect(a); });
    session.start("Login");
    tree().set_focused(password);
    type_password();
    windows().set_title(NOTEPAD, "Bem-vindo, Xy7#qw");
    input().click(250, 315);
    session.stop();
    bind_secret_variables(session.recording());
    const Recording recording = session.take_recording();
    const std::string document = recording.to_json(true);
    EXPECT_EQ(document.find("Xy7#qw"), std::string::npos) << document;
    EXPECT_EQ(build_user_message(recording, {}).dump().find("Xy7#qw"), std::string::npos);
    ASSERT_GE(recording.action_count(), 2u);
    const auto click = recording.action_at(recording.action_count() - 1);
    ASSERT_TRUE(click->element());
    EXPECT_EQ(click->element()->value, std::string(SECRET_TEXT));
    EXPECT_EQ(click->element()->name, "Você digitou " + std::string(SECRET_TEXT));
    EXPECT_EQ(click->window_title, "Bem-vindo, " + std::string(SECRET_TEXT));
}

// Text typed in clear, marked "Senha" afterwards: every copy of it in the
// recording goes with it (each place in the table holds one in the
// fixture), the pictures of its window from it on are held back from the
// model, and undo and redo bring it all back and take it away again.
TEST(SecretCopiesTest, EveryCopyLeavesWithTheText) {
    const std::string secret = "Xy7#Sen9";
    const auto json_with = [&](const std::string& before) { return Json{{"nota", before + secret}}; };
    Recording recording;
    recording.name = "Login";
    recording.kept_members = {{"name", "outra_ferramenta", json_with("senha: ")}};
    const auto add = [&](ActionType type, const std::string& window) {
        auto action = std::make_shared<RecordedAction>(type, 1.0 + static_cast<double>(recording.action_count()));
        action->window_title = window;
        action->screenshot_path = "/tmp/shot_" + std::to_string(recording.action_count()) + ".png";
        recording.add_action(action);
        return action;
    };
    const auto typed = add(ActionType::TYPE_TEXT, "Entrar");
    typed->text = secret;
    const auto click = add(ActionType::CLICK, "Entrar");
    auto field = std::make_shared<ElementInfo>();
    field->name = secret;
    field->control_type = "EditControl";
    field->value = secret;
    field->legacy_value = "antes " + secret + " depois";
    field->help_text = "dica " + secret;
    field->patterns = Json{{"text_content", secret}};
    field->parent_chain = {{"Painel " + secret, "", "PaneControl", "", ""}};
    field->locators = {{"name:\"" + secret + "\"", 1}, {"id:senha", 1}};
    field->kept_members = {{"value", "extra", json_with("")}};
    click->set_element(field);
    click->set_window_locator("name:\"" + secret + "\"");
    const auto titled = add(ActionType::WINDOW_FOCUS, "Bem-vindo " + secret);
    const auto copied = add(ActionType::CLIPBOARD, "Bem-vindo " + secret);
    copied->text = "copiado " + secret;
    copied->kept_members = {{"text", "origem", json_with("de ")}};
    const auto later = add(ActionType::CLICK, "Outra");
    const std::string before = recording.to_json(true);
    ASSERT_NE(before.find(secret), std::string::npos);

    CurrentRecording current([] { return std::filesystem::temp_directory_path(); });
    current.set(std::move(recording), {});
    ASSERT_EQ(current.mark_secret(0), "SENHA");
    const Recording& marked = *current.get();
    const std::string after = marked.to_json(true);
    EXPECT_EQ(after.find(secret), std::string::npos) << after;
    EXPECT_EQ(marked.model_json().find(secret), std::string::npos);
    const std::string hidden(SECRET_TEXT);
    const auto element = click->element();
    const std::pair<std::string, std::string> places[] = {
        {"the element's name", element->name},
        {"its value", element->value},
        {"its legacy value", element->legacy_value},
        {"its help text", element->help_text},
        {"its text pattern", element->patterns.value("text_content", "")},
        {"a parent's name", element->parent_chain.at(0).name},
        {"its first locator", element->locators.at(0).locator},
        {"its kept member", element->kept_members.at(0).value.dump()},
        {"the window locator", click->window_locator()},
        {"a later window title", titled->window_title},
        {"a clipboard text", copied->text},
        {"an action's kept member", copied->kept_members.at(0).value.dump()},
        {"the recording's kept member", marked.kept_members.at(0).value.dump()},
    };
    for (const auto& [place, text] : places) {
        EXPECT_EQ(text.find(secret), std::string::npos) << place << ": " << text;
        EXPECT_NE(text.find(hidden), std::string::npos) << place << ": " << text;
    }
    EXPECT_EQ(element->legacy_value, "antes " + hidden + " depois");
    EXPECT_EQ(element->locators.at(1).locator, "id:senha");
    // The pictures of its window, from it on, are held back; the next
    // window's are not.
    EXPECT_FALSE(typed->send_screenshot);
    EXPECT_FALSE(click->send_screenshot);
    EXPECT_TRUE(titled->send_screenshot);
    EXPECT_TRUE(later->send_screenshot);

    ASSERT_TRUE(current.undo());
    EXPECT_EQ(current.get()->to_json(true), before);
    ASSERT_TRUE(current.redo());
    EXPECT_EQ(current.get()->to_json(true), after);
}

// A secret shorter than four characters goes only where a whole text
// equals it: inside other words it would say nothing.
TEST(SecretCopiesTest, AShortSecretGoesWhereAWholeTextIsIt) {
    EXPECT_EQ(without_secret(std::string_view("abc"), "abc"), std::string(SECRET_TEXT));
    EXPECT_EQ(without_secret(std::string_view("abcdef abc"), "abc"), "abcdef abc");
    EXPECT_EQ(without_secret(std::string_view("é1ção"), "é1ção"), std::string(SECRET_TEXT));
    EXPECT_EQ(without_secret(std::string_view("xé1çãoyé1ção"), "é1ção"),
              "x" + std::string(SECRET_TEXT) + "y" + std::string(SECRET_TEXT));
    // Characters count, not bytes: three characters in six bytes are short.
    EXPECT_EQ(without_secret(std::string_view("xçãéy"), "çãé"), "xçãéy");
    EXPECT_EQ(without_secret(std::string_view("nada"), ""), "nada");
}

}  // namespace
}  // namespace ombrix
