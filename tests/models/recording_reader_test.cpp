#include <gtest/gtest.h>

#include "models/recording.h"
#include "utils/errors.h"

namespace ombrix {
namespace {

TEST(RecordingReaderTest, DefaultsForMissingMembers) {
    const Recording r = recording_from_json(R"({"actions": [], "description": "d"})");
    EXPECT_EQ(r.name, "Importada");
    EXPECT_EQ(r.description, "d");
    EXPECT_EQ(r.action_count(), 0u);
    EXPECT_EQ(r.duration(), 0.0);

    const Recording one = recording_from_json(
        R"({"actions": [{"type": "double_click"}, {"type": "type_text", "variable": "", "text": "t"},
                        {"type": "click", "x": 10.9, "y": -3, "screenshot_path": "/s.png"}],
            "variables": [{"name": "cpf"}]})");
    ASSERT_EQ(one.action_count(), 3u);
    const auto dbl = one.action_at(0);
    EXPECT_EQ(dbl->action_type, ActionType::DOUBLE_CLICK);
    EXPECT_EQ(dbl->timestamp, 0.0);
    EXPECT_EQ(dbl->wait_seconds, 2.0);
    EXPECT_TRUE(dbl->keys.empty());
    EXPECT_TRUE(one.action_at(1)->is_variable);
    EXPECT_EQ(one.action_at(1)->variable_name, "");
    EXPECT_EQ(one.action_at(1)->text, "t");
    EXPECT_EQ(one.action_at(2)->x, 10);
    EXPECT_EQ(one.action_at(2)->y, -3);
    EXPECT_EQ(one.action_at(2)->screenshot_path, "/s.png");
    EXPECT_EQ(one.variables.at(0), (VariableBinding{"cpf", "cpf", "config", true, "", {}}));
}

TEST(RecordingReaderTest, RejectsWhatIsNotARecordingWithTheCause) {
    struct Case {
        const char* document;
        const char* message;
    };
    const Case cases[] = {
        {R"([])", "o documento não é um objeto JSON"},
        {R"({"actions": {}})", "\"actions\" deve ser uma lista"},
        {R"({"variables": "x"})", "\"variables\" deve ser uma lista"},
        {R"({"actions": [1]})", "ação 1: não é um objeto"},
        {R"({"actions": [{"type": "click"}, {"x": 1}]})", "ação 2: falta a chave \"type\""},
        {R"({"actions": [{"type": "tap"}]})", "ação 1: \"tap\" não é um tipo de ação"},
        {R"({"actions": [{"type": 3}]})", "ação 1: 3 não é um tipo de ação"},
        {R"({"variables": [{"label": "x"}]})", "variável 1: falta a chave \"name\""},
        {R"({"variables": [[]]})", "variável 1: não é um objeto"},
        {R"({"name": 5})", "\"name\" deve ser um texto"},
        {R"({"actions": [{"type": "click", "x": "abc"}]})", "ação 1: \"x\" deve ser um número"},
        {R"({"actions": [{"type": "click", "x": 1e300}]})", "ação 1: \"x\" está fora do intervalo"},
        {R"({"actions": [{"type": "click", "y": 2147483648}]})", "ação 1: \"y\" está fora do intervalo"},
        {R"({"actions": [{"type": "click", "rel_x": -2147483649}]})", "ação 1: \"rel_x\" está fora do intervalo"},
        {R"({"actions": [{"type": "press_keys", "keys": 5}]})", "ação 1: \"keys\" deve ser uma lista de textos"},
        {R"({"actions": [{"type": "press_keys", "keys": ["a", 1]}]})", "\"keys\" deve ser uma lista de textos"},
        {R"({"actions": [{"type": "wait", "wait_seconds": true}]})", "\"wait_seconds\" deve ser um número"},
        {R"({"actions": [{"type": "type_text", "variable": 7}]})", "\"variable\" deve ser um texto"},
        {R"({"variables": [{"name": "a", "type": []}]})", "\"type\" deve ser um texto"},
        // The parser's faults in Portuguese.
        {R"({"name": "a",, "actions": []})", "JSON inválido: a estrutura está errada"},
        {"", "JSON inválido: o arquivo está vazio"},
        {"{\"name\": \"caf\xE9\"}", "JSON inválido: o texto não está em UTF-8 válido"},
        {R"({"name": "a"} {})", "JSON inválido: há texto depois do fim do documento"},
        {R"({"actions": [{"type": "wait", "wait_seconds": 1e999}]})", "JSON inválido: um número"},
    };
    for (const auto& c : cases) {
        try {
            recording_from_json(c.document);
            ADD_FAILURE() << "accepted " << c.document;
        } catch (const RecordingFormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(RecordingReaderTest, NamesWithEscapesAndTheTextsRoomAfterItsEnd) {
    // A name written with escapes is the same name.
    const Recording escaped = recording_from_json(
        R"({"\u006eame": "N", "actions": [{"type": "click", "\u0078": 5, "el\u0065ment": {"n\u0061me": "OK"}}]})");
    EXPECT_EQ(escaped.name, "N");
    ASSERT_EQ(escaped.action_count(), 1u);
    EXPECT_EQ(escaped.action_at(0)->x, 5);
    ASSERT_TRUE(escaped.action_at(0)->element());
    EXPECT_EQ(escaped.action_at(0)->element()->name, "OK");

    // A string with room past its end is read in place; what that room
    // holds is not part of the document.
    const std::string document = R"({"name": "r", "actions": [{"type": "wait", "wait_seconds": 3}]})";
    std::string roomy = document + std::string(200, '}');
    roomy.resize(document.size());
    ASSERT_GE(roomy.capacity() - roomy.size(), 64u);
    const Recording in_place = recording_from_json(roomy);
    EXPECT_EQ(in_place.to_json(), recording_from_json(std::string_view(document)).to_json());
    EXPECT_EQ(in_place.action_at(0)->wait_seconds, 3.0);
    std::string cut = R"({"name": "r", "actions": [)" + std::string(200, ' ');
    cut.resize(26);
    EXPECT_THROW(recording_from_json(cut), RecordingFormatError);
}

TEST(RecordingReaderTest, HostileInputGivesAnErrorNotACrash) {
    const std::string deep_array = std::string(100000, '[') + std::string(100000, ']');
    const std::string deep_in_action = R"({"actions": [{"type": "click", "extra": )" + deep_array + "}]}";
    const std::string nested_extra =
        R"({"actions": [{"type": "click", "extra": )" + std::string(200, '[') + std::string(200, ']') + "}]}";
    const std::string bad_utf8 = "{\"name\": \"caf\xE9\"}";
    const std::string cut = R"({"actions": [{"type": "cli)";
    const std::string big_int = R"({"actions": [{"type": "click", "x": 123456789012345678901234567890}]})";
    for (const std::string& text :
         {deep_array, deep_in_action, bad_utf8, cut, big_int, std::string(""), std::string("\0x", 2)}) {
        EXPECT_THROW(recording_from_json(text), RecordingFormatError) << text.substr(0, 80);
    }
    // Unknown members are ignored, nested or not.
    EXPECT_EQ(recording_from_json(nested_extra).action_count(), 1u);
}

TEST(RecordingReaderTest, ReadsALargeDocument) {
    std::string text = R"({"actions": [)";
    for (int i = 0; i < 100000; ++i) {
        if (i) text += ',';
        text += R"({"type": "type_text", "text": ")" + std::string(40, 'x') + R"(", "timestamp": 1.5})";
    }
    text += "]}";
    EXPECT_EQ(recording_from_json(text).action_count(), 100000u);
}

}  // namespace
}  // namespace ombrix
