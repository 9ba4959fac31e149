#include "models/recording.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace ombrix {
namespace {

std::string read_fixture(const std::string& name) {
    std::ifstream in(std::string(OMBRIX_FIXTURES) + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

ActionPtr make(ActionType type, double timestamp) {
    return std::make_shared<RecordedAction>(type, timestamp);
}

// One action of each kind, with a fully described element on the click.
Recording sample_recording() {
    Recording r;
    r.name = "Cadastro de clientes — São Paulo";
    r.description = "não é escrita";

    auto click = make(ActionType::CLICK, 1700000000.25);
    click->x = 120;
    click->y = 340;
    click->rel_x = 20;
    click->rel_y = 40;
    click->window_rect = WindowRect{100, 300, 900, 900, 800, 600};
    click->window_title = "Cadastro";
    click->screenshot_path = "/tmp/action_0001.jpg";
    auto el = std::make_shared<ElementInfo>();
    el->name = "Salvar";
    el->automation_id = "btnSalvar";
    el->control_type = "ButtonControl";
    el->class_name = "Button";
    el->framework_id = "Win32";
    el->localized_control_type = "botão";
    el->process_id = 4242;
    el->help_text = "Salva o cadastro";
    el->aria_properties = "not written";
    el->is_enabled = false;
    el->is_read_only = true;
    el->value = "v";
    el->legacy_description = "desc";
    el->legacy_value = "not written";
    el->patterns = Json{{"invocable", true}, {"scroll", Json{{"h_percent", 12.5}, {"v_percent", 0.0}}}};
    el->bounding_rect = BoundingRect{1, 2, 3, 4};
    el->parent_chain = {{"Cadastro", "", "WindowControl", "#32770", "Win32"}};
    click->set_element(el);
    r.add_action(click);

    auto bare_click = make(ActionType::RIGHT_CLICK, 1700000001.0);
    r.add_action(bare_click);

    auto typed = make(ActionType::TYPE_TEXT, 1700000002.5);
    typed->text = "João \"Zé\"\n\ttab";
    r.add_action(typed);
    auto variable = make(ActionType::TYPE_TEXT, 1700000003.0);
    variable->text = "123.456.789-00";
    variable->is_variable = true;
    variable->variable_name = "cpf_cliente";
    r.add_action(variable);
    auto empty_typed = make(ActionType::TYPE_TEXT, 1700000003.5);
    r.add_action(empty_typed);

    auto keys = make(ActionType::PRESS_KEYS, 1700000004.0);
    keys->keys = {"ctrl", "s"};
    r.add_action(keys);
    auto scroll = make(ActionType::SCROLL, 1700000005.0);
    scroll->text = "up";
    scroll->x = 5;
    r.add_action(scroll);
    auto wait = make(ActionType::WAIT, 1700000006.0);
    r.add_action(wait);
    auto app = make(ActionType::APP_OPENED, 1700000007.0);
    app->window_title = "Bloco de Notas";
    app->text = "notepad.exe";
    r.add_action(app);
    auto focus = make(ActionType::WINDOW_FOCUS, 1700000008.0);
    focus->window_title = "Calculadora";
    r.add_action(focus);
    auto clip = make(ActionType::CLIPBOARD, 1700000009.0);
    clip->text = "copiado";
    r.add_action(clip);
    auto paste = make(ActionType::CLIPBOARD, 1700000010.0);
    paste->keys = {"paste"};
    r.add_action(paste);

    r.variables.push_back({"cpf_cliente", "Cpf Cliente", "config", false, "x", {}});
    return r;
}

TEST(RecordingDocumentTest, WritesEveryTypeExactly) {
    EXPECT_EQ(sample_recording().to_json(), read_fixture("recording_all_types.json"));
}

TEST(RecordingDocumentTest, TextAndValueFormsAgree) {
    Recording r = sample_recording();
    auto typed = make(ActionType::TYPE_TEXT, 0.1);
    typed->text = std::string("ctl \x01\x1f del \x7f \b\f\r \\ / ") + "😀";
    r.add_action(typed);
    auto click = make(ActionType::CLICK, -5e-7);
    auto el = std::make_shared<ElementInfo>();
    el->patterns = Json{{"range_value", Json{{"value", 1}, {"min", -2.5}, {"max", 1e300}}},
                        {"nested", Json::array({Json::object(), Json::array(), nullptr, 18446744073709551615ull})}};
    click->set_element(el);
    r.add_action(click);
    EXPECT_EQ(r.to_json(), r.to_dict().dump(2, ' ', false));
}

TEST(RecordingDocumentTest, EmptyRecording) {
    Recording r;
    EXPECT_EQ(r.to_json(), "{\n  \"name\": \"Nova Automação\",\n  \"actions\": [],\n  \"variables\": []\n}");
}

TEST(RecordingDocumentTest, ElementWithDefaultsWritesOnlyTheEightMembers) {
    Recording r;
    auto click = make(ActionType::CLICK, 1.0);
    click->set_element(std::make_shared<ElementInfo>());
    r.add_action(click);
    const Json element = r.to_dict()["actions"][0]["element"];
    std::vector<std::string> keys;
    for (const auto& item : element.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "automation_id", "control_type", "class_name", "locator",
                                              "framework_id", "localized_type", "is_enabled"}));
    EXPECT_EQ(element["is_enabled"], true);
}

TEST(RecordingDocumentTest, TextThatIsNotUtf8IsWrittenWithReplacementCharacters) {
    Recording r;
    auto typed = make(ActionType::TYPE_TEXT, 1.0);
    typed->text = "caf\xE9";
    r.add_action(typed);
    EXPECT_NE(r.to_json().find("\"text\": \"caf\xEF\xBF\xBD\""), std::string::npos);
}

TEST(RecordingDocumentTest, RoundTripKeepsAllButTheTextsTheFormatHasNoPlaceFor) {
    const Recording original = sample_recording();
    const Recording read = recording_from_json(original.to_json());
    EXPECT_EQ(read.name, original.name);
    EXPECT_EQ(read.description, "");
    EXPECT_EQ(read.started_at, 0.0);
    ASSERT_EQ(read.action_count(), original.action_count());
    const auto click = read.action_at(0);
    EXPECT_EQ(click->timestamp, 1700000000.25);
    EXPECT_EQ(click->x, 120);
    EXPECT_EQ(click->rel_x, original.action_at(0)->rel_x);
    EXPECT_EQ(click->window_rect, original.action_at(0)->window_rect);
    // The element is read back with what is written of it.
    ASSERT_NE(click->element(), nullptr);
    EXPECT_EQ(click->element()->automation_id, "btnSalvar");
    EXPECT_EQ(click->element()->legacy_value, "");  // not written
    EXPECT_EQ(click->element()->parent_chain, original.action_at(0)->element()->parent_chain);
    EXPECT_EQ(click->window_title, "Cadastro");
    EXPECT_EQ(read.action_at(2)->text, "João \"Zé\"\n\ttab");
    EXPECT_TRUE(read.action_at(3)->is_variable);
    EXPECT_EQ(read.action_at(3)->variable_name, "cpf_cliente");
    EXPECT_EQ(read.action_at(3)->text, "");
    EXPECT_EQ(read.action_at(5)->keys, (std::vector<std::string>{"ctrl", "s"}));
    EXPECT_EQ(read.action_at(6)->text, "");  // the scroll direction is not written
    EXPECT_EQ(read.action_at(6)->display_text(), "Scroll down");
    EXPECT_EQ(read.action_at(7)->wait_seconds, 2.0);
    EXPECT_EQ(read.action_at(8)->window_title, "Bloco de Notas");
    EXPECT_EQ(read.action_at(8)->text, "notepad.exe");                  // from "process_name"
    EXPECT_EQ(read.action_at(10)->text, original.action_at(10)->text);  // from "clipboard_content"
    EXPECT_EQ(read.action_at(11)->keys, std::vector<std::string>{"paste"});
    ASSERT_EQ(read.variables.size(), 1u);
    EXPECT_EQ(read.variables[0], (VariableBinding{"cpf_cliente", "Cpf Cliente", "config", true, "", {}}));

    // Written again, the document is the one read.
    EXPECT_EQ(read.to_json(), original.to_json());
    EXPECT_EQ(recording_from_dict(read.to_dict()).to_json(), read.to_json());
}

// The description the user typed lives in the document, after the name;
// the model's copy of the recording goes without it.
TEST(RecordingDocumentTest, TheDescriptionIsKeptInTheDocumentOnly) {
    const char* document = R"({"name": "N", "description": "Cria um cliente", "actions": [], "variables": []})";
    const Recording read = recording_from_json(document);
    EXPECT_EQ(read.description, "Cria um cliente");
    EXPECT_EQ(Json::parse(read.to_json(true)).dump(), Json::parse(document).dump());
    EXPECT_EQ(read.to_json().find("Cria um cliente"), std::string::npos);
    Recording typed;
    typed.name = "N";
    EXPECT_EQ(typed.to_json(true).find("description"), std::string::npos);  // none typed: none written
}

// A document from another tool or a later version: every member the
// program does not know comes back unchanged and in its place, at every
// level, also after an edit; the program's own documents are unchanged.
TEST(RecordingDocumentTest, UnknownMembersComeBackInTheirPlaces) {
    struct Case {
        const char* what;
        const char* document;
    };
    const Case cases[] = {
        {"top level, first, between and last",
         R"({"versao_ferramenta": "9.1", "name": "N", "meta": {"by": ["x", 1.5, null]}, "actions": [],
             "variables": [], "fim": true})"},
        {"an action",
         R"({"name": "N", "actions": [{"type": "press_keys", "timestamp": 1.0, "origem": "macro",
             "window_title": "W", "keys": ["a"], "peso": 3}], "variables": []})"},
        {"a member this program writes for other kinds of action",
         R"({"name": "N", "actions": [{"type": "scroll", "timestamp": 1.0, "window_title": "W", "text": "up",
             "x": 4, "y": 5}], "variables": []})"},
        {"an element",
         R"({"name": "N", "actions": [{"type": "click", "timestamp": 1.0, "window_title": "W", "x": 1, "y": 2,
             "rel_x": 0, "rel_y": 0, "element": {"name": "OK", "automation_id": "", "control_type": "ButtonControl",
             "class_name": "", "locator": "name:OK and type:ButtonControl", "framework_id": "", "localized_type": "",
             "is_enabled": true, "xpath": "/a/b", "patterns": {"invoke": true}}}], "variables": []})"},
        {"a variable",
         R"({"name": "N", "actions": [], "variables": [{"name": "cpf", "required": false, "label": "Cpf",
             "type": "config", "default_value": "0"}]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Json original = Json::parse(c.document);
        const Recording read = recording_from_json(c.document);
        EXPECT_EQ(Json::parse(read.to_json()).dump(), original.dump());
        EXPECT_EQ(read.to_dict().dump(), original.dump());
    }

    // An edit loses only what it changes.
    Recording edited = recording_from_json(cases[1].document);
    edited.add_action(std::make_shared<RecordedAction>(ActionType::WAIT, 2.0));
    edited.remove_action(1);
    EXPECT_EQ(edited.action_at(0)->kept_members.size(), 2u);
    const Json written = Json::parse(edited.to_json());
    EXPECT_EQ(written["actions"][0]["origem"], "macro");
    EXPECT_EQ(written["actions"][0]["peso"], 3);

    // The program's own document is written byte for byte as before.
    const Recording own = sample_recording();
    EXPECT_EQ(recording_from_json(own.to_json()).to_json(), own.to_json());
}

// The model reads only what this program writes: a document with members
// of another tool at every level, a description, field notes and
// screenshot choices gives the same text as the same document without them.
TEST(RecordingDocumentTest, TheModelReadsOnlyWhatTheProgramWrites) {
    const char* full = R"({"versao": "9.1", "name": "N", "description": "CPF 123", "internal_notes": "CPF 456",
        "actions": [
          {"type": "click", "timestamp": 1.0, "window_title": "W", "x": 1, "y": 2, "rel_x": 0, "rel_y": 0,
           "origem": "macro", "send_screenshot": false, "cover": [[1, 2, 3, 4]],
           "element": {"name": "OK", "automation_id": "", "control_type": "ButtonControl", "class_name": "",
             "locator": "name:OK", "framework_id": "", "localized_type": "", "is_enabled": true, "xpath": "/a"}},
          {"type": "type_text", "timestamp": 2.0, "window_title": "W", "text": "x", "field_note": "campo não verificado",
           "cover": [[0, 0, 10, 10]], "peso": 3},
          {"type": "scroll", "timestamp": 3.0, "window_title": "W", "text": "up"}],
        "variables": [{"name": "CPF", "label": "Cpf", "type": "config", "default_value": "0"}]})";
    const char* bare = R"({"name": "N",
        "actions": [
          {"type": "click", "timestamp": 1.0, "window_title": "W", "x": 1, "y": 2, "rel_x": 0, "rel_y": 0,
           "element": {"name": "OK", "automation_id": "", "control_type": "ButtonControl", "class_name": "",
             "locator": "name:OK", "framework_id": "", "localized_type": "", "is_enabled": true}},
          {"type": "type_text", "timestamp": 2.0, "window_title": "W", "text": "x"},
          {"type": "scroll", "timestamp": 3.0, "window_title": "W"}],
        "variables": [{"name": "CPF", "label": "Cpf", "type": "config"}]})";
    const Recording read = recording_from_json(full);
    EXPECT_EQ(read.model_json(), recording_from_json(bare).model_json());
    for (const char* secret : {"CPF 123", "CPF 456", "macro", "campo", "cover", "send_screenshot", "xpath"})
        EXPECT_EQ(read.model_json().find(secret), std::string::npos) << secret;

    // The saved document keeps all of it, the screenshot choices in place.
    const Json saved = Json::parse(read.to_json(true));
    EXPECT_EQ(saved["internal_notes"], "CPF 456");
    EXPECT_EQ(saved["actions"][0]["send_screenshot"], false);
    EXPECT_EQ(saved["actions"][0]["cover"], Json::parse("[[1, 2, 3, 4]]"));
    EXPECT_EQ(saved["actions"][1]["cover"], Json::parse("[[0, 0, 10, 10]]"));
    EXPECT_FALSE(saved["actions"][1].contains("send_screenshot"));  // written only when set
    EXPECT_TRUE(read.action_at(1)->send_screenshot);
    EXPECT_EQ(read.action_at(0)->cover, (std::vector<PixelRect>{{1, 2, 3, 4}}));
    EXPECT_EQ(recording_from_json(read.to_json(true)).to_json(true), read.to_json(true));
}

// A cover that is not a list of [x, y, width, height] with a size is refused
// with the action named; so is a send_screenshot that is no flag.
TEST(RecordingDocumentTest, BadScreenshotChoicesAreRefused) {
    for (const char* member : {R"("cover": [[1, 2, 3]])", R"("cover": [[1, 2, 0, 4]])", R"("cover": [[-1, 2, 3, 4]])",
                               R"("cover": [1, 2, 3, 4])", R"("cover": "all")", R"("cover": [["1", 2, 3, 4]])",
                               R"("send_screenshot": "no")"}) {
        const std::string document =
            std::string(R"({"name": "N", "actions": [{"type": "wait", "timestamp": 1, )") + member + "}]}";
        try {
            (void)recording_from_json(document);
            ADD_FAILURE() << member << " was read";
        } catch (const RecordingFormatError& e) {
            EXPECT_NE(std::string(e.what()).find("ação 1"), std::string::npos) << e.what();
        }
    }
}

// Locators and the window's locator come after every other member, only
// when there are any, and survive a round trip; "matches" null is a
// locator that could not be checked.
TEST(RecordingDocumentTest, LocatorsAndWindowLocatorRoundTrip) {
    Recording r;
    auto click = make(ActionType::CLICK, 1.0);
    click->window_title = "Cadastro";
    click->set_window_locator("executable:zenity and class:Zenity");
    auto el = std::make_shared<ElementInfo>();
    el->name = "OK";
    el->control_type = "ButtonControl";
    el->locators = {
        {"name:OK and type:Button", 1}, {"type:Button and index:2", 1}, {"id:x", 3}, {"id:y", std::nullopt}};
    click->set_element(el);
    r.add_action(click);
    auto typed = make(ActionType::TYPE_TEXT, 2.0);
    typed->window_title = "Cadastro";
    typed->text = "a";
    r.add_action(typed);

    const Json doc = r.to_dict();
    EXPECT_EQ(doc["actions"][0]["window_locator"], "executable:zenity and class:Zenity");
    EXPECT_FALSE(doc["actions"][1].contains("window_locator"));
    EXPECT_EQ(doc["actions"][0]["element"]["locators"], Json::parse(R"([
        {"locator": "name:OK and type:Button", "matches": 1}, {"locator": "type:Button and index:2", "matches": 1},
        {"locator": "id:x", "matches": 3}, {"locator": "id:y", "matches": null}])"));
    EXPECT_EQ(doc["actions"][0]["element"]["locator"], "name:OK and type:ButtonControl");  // as before
    std::vector<std::string> keys;
    for (const auto& item : doc["actions"][0].items()) keys.push_back(item.key());
    EXPECT_EQ(keys[2], "window_title");
    EXPECT_EQ(keys[3], "window_locator");

    const Recording read = recording_from_json(r.to_json());
    EXPECT_EQ(read.action_at(0)->window_locator(), "executable:zenity and class:Zenity");
    ASSERT_NE(read.action_at(0)->element(), nullptr);
    EXPECT_EQ(read.action_at(0)->element()->locators, el->locators);
    EXPECT_EQ(read.action_at(0)->element()->best_verified_locator()->locator, "name:OK and type:Button");
    EXPECT_EQ(read.to_json(), r.to_json());

    for (const char* bad : {R"({"locators": 3})", R"({"locators": [{"locator": "a", "matches": "1"}]})",
                            R"({"locators": [{"locator": "a", "matches": 1.5}]})", R"({"name": 1})"}) {
        const std::string text = std::string(R"({"actions": [{"type": "click", "element": )") + bad + "}]}";
        EXPECT_THROW(recording_from_json(text), RecordingFormatError) << bad;
    }
}

TEST(RecordingTest, RemoveActionIgnoresIndexesOutOfRange) {
    Recording r;
    for (int i = 0; i < 3; ++i) r.add_action(make(ActionType::WAIT, i));
    r.remove_action(-1);
    r.remove_action(3);
    EXPECT_EQ(r.action_count(), 3u);
    r.remove_action(1);
    ASSERT_EQ(r.action_count(), 2u);
    EXPECT_EQ(r.action_at(1)->timestamp, 2.0);
    EXPECT_EQ(r.action_at(2), nullptr);
}

TEST(RecordingTest, Duration) {
    Recording r;
    EXPECT_EQ(r.duration(), 0.0);
    r.started_at = now_seconds() - 10.0;
    const double running = r.duration();
    EXPECT_GE(running, 10.0);
    EXPECT_LT(running, 60.0);
    r.stopped_at = r.started_at + 3.5;
    EXPECT_DOUBLE_EQ(r.duration(), 3.5);
}

TEST(RecordingTest, WritingWhileActionsAreAddedGivesConsistentSnapshots) {
    Recording r;
    std::thread producer([&] {
        for (int i = 0; i < 2000; ++i) r.add_action(make(ActionType::WAIT, i));
    });
    std::size_t last = 0;
    for (int i = 0; i < 50; ++i) {
        const Json doc = r.to_dict();
        EXPECT_GE(doc["actions"].size(), last);
        last = doc["actions"].size();
    }
    producer.join();
    EXPECT_EQ(r.to_dict()["actions"].size(), 2000u);
}

TEST(RecordingTest, CopiesShareActionsButNotTheList) {
    Recording r;
    r.add_action(make(ActionType::WAIT, 1));
    Recording copy = r;
    copy.add_action(make(ActionType::WAIT, 2));
    EXPECT_EQ(r.action_count(), 1u);
    EXPECT_EQ(copy.action_at(0), r.action_at(0));
}

}  // namespace
}  // namespace ombrix
