#include "recorder/input_listener.h"

#include <gmock/gmock.h>

#include <chrono>
#include <regex>

#include "capture_fixture.h"
#include "platform/fake/fake_focus_watch.h"
#include "platform/no_accessibility.h"
#include "platform/polling_focus_watch.h"
#include "utils/image_utils.h"

namespace ombrix {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class InputListenerTest : public CaptureFixture {
protected:
    void TearDown() override {
        if (listener) {
            if (listener->running()) listener->stop();
            listener->wait_for_inspections(std::chrono::seconds(5));
            listener.reset();
        }
        inspect_lines = diagnostics.text();
    }
    void make_listener(std::chrono::milliseconds locator_bound = LocatorLimits{}.time) {
        capture = std::make_unique<ScreenshotCapture>(*backend.screen, dir / "session_1");
        listener = std::make_unique<InputListener>(
            backend, *capture, [this](const ActionPtr& a) { collect(a); }, [this] { return excluded; },
            [this] { ++stop_chords; },
            ListenerOptions{capture_clipboard, field_check_limit, [this](const ActionPtr& a) { note_update(a); },
                            locator_bound, [this](std::string_view notice) { notices.emplace_back(notice); }});
    }
    void start() {
        make_listener();
        listener->start();
    }
    void chord(std::initializer_list<KeyEvent> keys) {
        for (const auto& k : keys) input().key(k);
        for (const auto& k : keys) {
            KeyEvent up = k;
            up.pressed = false;
            input().key(up);
        }
    }

    std::unique_ptr<ScreenshotCapture> capture;
    std::unique_ptr<InputListener> listener;
    std::vector<WindowHandle> excluded;
    std::atomic<int> stop_chords{0};
    std::vector<std::string> notices;
    // Field checks of the fake tree are quick; the tests do not bet on how quick.
    std::chrono::milliseconds field_check_limit{10'000};
    std::string inspect_lines;
};

TEST_F(InputListenerTest, TypedBurstIsOneActionStampedWithItsFirstCharacter) {
    start();
    const double before = now_seconds();
    input().type("ab");
    const double after_a = now_seconds();
    input().type("c");
    // Not before the second of quiet. (No wait between the keys: a test
    // that slept here would bet on the machine waking in time.)
    EXPECT_THAT(delivered(), IsEmpty());
    for (int i = 0; i < 300 && delivered().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_THAT(summary(), ElementsAre("type_text:abc"));
    const auto text = delivered()[0];
    EXPECT_GE(text->timestamp, before);
    EXPECT_LE(text->timestamp, after_a);
    EXPECT_EQ(text->window_title, "Sem título - Bloco de Notas");
    EXPECT_EQ(load_image(text->screenshot_path).width, 800);  // the whole monitor, scaled
    EXPECT_NE(threads[0], std::this_thread::get_id());        // the timer's thread
}

// The typed text belongs to the window in front at its first key, even
// when another one (a dialog it opened) is in front by the end.
TEST_F(InputListenerTest, TypedTextKeepsTheWindowOfItsFirstKey) {
    windows().add_window({200, "Salvar como", ScreenRect{300, 200, 700, 500}, true, 50});
    start();
    input().type("rel");
    windows().set_foreground(200);
    input().type("atorio");
    listener->stop();
    ASSERT_THAT(summary(), ElementsAre("type_text:relatorio"));
    EXPECT_EQ(delivered()[0]->window_title, "Sem título - Bloco de Notas");
}

TEST_F(InputListenerTest, TextBeforeAClickAndAfterAScroll) {
    start();
    input().type("oi ");
    input().click(300, 300);
    input().type("x");
    input().wheel(10, 10, 0, 1);
    input().wheel(10, 10, 0, -1);
    input().wheel(10, 10, 3, 0);
    listener->stop();
    EXPECT_THAT(summary(),
                ElementsAre("type_text:oi ", "click", "scroll:up", "scroll:down", "scroll:down", "type_text:x"));
}

TEST_F(InputListenerTest, ChordsAndSpecialKeys) {
    struct Case {
        std::vector<KeyEvent> keys;
        std::vector<std::string> expected;
    };
    const auto n = [](NamedKey k) { return named_key(k); };
    const auto c = [](const char* s) { return char_key(s); };
    const Case cases[] = {
        {{n(NamedKey::ctrl_l), c("c")}, {"press_keys:ctrl+c"}},
        {{n(NamedKey::ctrl_l), n(NamedKey::shift_l), c("s")}, {"press_keys:ctrl+shift+s"}},
        {{n(NamedKey::shift_r), n(NamedKey::alt_l), n(NamedKey::tab)}, {"press_keys:alt+shift+tab"}},
        {{n(NamedKey::cmd_l), c("e")}, {"press_keys:cmd+e"}},
        {{n(NamedKey::ctrl_l), n(NamedKey::ctrl_r), c("c")}, {"press_keys:ctrl+ctrl+c"}},
        {{n(NamedKey::shift_l), c("A")}, {"press_keys:shift+A"}},
        {{n(NamedKey::ctrl_l), KeyEvent{NamedKey::none, "", "KP_Add", true}}, {"press_keys:ctrl+KP_Add"}},
        {{n(NamedKey::ctrl_r), n(NamedKey::f10)}, {"press_keys:ctrl+f10"}},
        {{n(NamedKey::enter)}, {"press_keys:enter"}},
        {{n(NamedKey::del)}, {"press_keys:delete"}},
        {{n(NamedKey::page_down)}, {"press_keys:pagedown"}},
        {{n(NamedKey::f12)}, {"press_keys:f12"}},
        {{n(NamedKey::insert)}, {}},
        {{n(NamedKey::caps_lock)}, {}},
        {{n(NamedKey::print_screen)}, {}},
        {{KeyEvent{NamedKey::none, "", "XF86Mail", true}}, {}},
        {{n(NamedKey::shift_l)}, {}},
        {{n(NamedKey::alt_r)}, {}},
    };
    for (const auto& test : cases) {
        actions.clear();
        listener.reset();
        start();
        for (const auto& k : test.keys) input().key(k);
        for (const auto& k : test.keys) {
            KeyEvent up = k;
            up.pressed = false;
            input().key(up);
        }
        listener->stop();
        EXPECT_EQ(summary(), test.expected) << test.expected.size();
    }
}

TEST_F(InputListenerTest, ChordsAndSpecialKeysFlushTextFirst) {
    start();
    input().type("ab");
    chord({named_key(NamedKey::ctrl_l), char_key("s")});
    input().type("cd");
    input().tap(named_key(NamedKey::enter));
    input().type("e");
    chord({named_key(NamedKey::shift_l), char_key("F")});
    listener->stop();
    EXPECT_THAT(summary(), ElementsAre("type_text:ab", "press_keys:ctrl+s", "type_text:cd", "press_keys:enter",
                                       "type_text:e", "press_keys:shift+F"));
    for (const auto& a : delivered()) EXPECT_FALSE(a->screenshot_path.empty());
}

TEST_F(InputListenerTest, ClipboardAfterCopyCutAndPaste) {
    capture_clipboard = true;
    clipboard().set_text("  valor copiado\n");
    start();
    chord({named_key(NamedKey::ctrl_l), char_key("c")});
    chord({named_key(NamedKey::ctrl_r), named_key(NamedKey::shift_l), char_key("v")});
    chord({named_key(NamedKey::ctrl_l), char_key("x")});
    chord({named_key(NamedKey::alt_l), char_key("c")});  // not a clipboard chord
    clipboard().set_text(" \n ");
    chord({named_key(NamedKey::ctrl_l), char_key("c")});  // blank: nothing
    clipboard().set_text(std::nullopt);
    chord({named_key(NamedKey::ctrl_l), char_key("v")});  // no text: nothing
    listener->stop();
    EXPECT_THAT(summary(),
                ElementsAre("press_keys:ctrl+c", "clipboard:valor copiado:copy", "press_keys:ctrl+shift+v",
                            "clipboard:valor copiado:paste", "press_keys:ctrl+x", "clipboard:valor copiado:cut",
                            "press_keys:alt+c", "press_keys:ctrl+c", "press_keys:ctrl+v"));
    EXPECT_EQ(clipboard().reads(), 5);
}

TEST_F(InputListenerTest, ClipboardOffRecordsOnlyTheChord) {
    clipboard().set_text("x");
    start();
    chord({named_key(NamedKey::ctrl_l), char_key("c")});
    listener->stop();
    EXPECT_THAT(summary(), ElementsAre("press_keys:ctrl+c"));
    EXPECT_EQ(clipboard().reads(), 0);
}

TEST_F(InputListenerTest, ClicksAndTheirElements) {
    FakeAccessibility::Node button;
    button.hit = {300, 300, 400, 340};
    button.control_type = "ButtonControl";
    button.properties[Property::Name] = std::string("Salvar");
    tree().add(button);
    start();
    input().click(350, 320, MouseButton::left);
    input().click(350, 320, MouseButton::left, false);  // a release records nothing
    input().click(150, 120, MouseButton::right);
    input().click(10, 10, MouseButton::middle);
    input().click(350, 320);
    input().click(350, 320);  // a double click is two clicks
    ASSERT_TRUE(listener->wait_for_inspections(std::chrono::seconds(10)));
    EXPECT_THAT(summary(), ElementsAre("click", "right_click", "click", "click", "click"));

    const auto first = delivered()[0];
    EXPECT_EQ(first->x, 350);
    EXPECT_EQ(first->rel_x, 250);
    EXPECT_EQ(first->rel_y, 270);
    EXPECT_EQ(first->window_rect, (WindowRect{100, 50, 900, 650, 800, 600}));
    EXPECT_EQ(first->window_title, "Sem título - Bloco de Notas");
    const Image shot = load_image(first->screenshot_path);
    EXPECT_EQ(shot.width, 600);
    EXPECT_EQ(shot.height, 400);
    ASSERT_TRUE(first->element());
    EXPECT_EQ(first->element()->name, "Salvar");
    EXPECT_FALSE(delivered()[1]->element());  // nothing at that point
    EXPECT_EQ(screen().grabs()[1].left, 0);   // (150,120): clamped at 0

    // Without a foreground window: no rectangle, relative point 0.
    windows().set_foreground(0);
    input().click(500, 500);
    EXPECT_FALSE(delivered().back()->window_rect);
    EXPECT_EQ(delivered().back()->rel_x, 0);
}

// An inspection queued behind others past the locators' bound says so.
TEST_F(InputListenerTest, AnInspectionThatStartsLateSaysSo) {
    FakeAccessibility::Node button;
    button.hit = {0, 0, 1920, 1080};
    button.control_type = "ButtonControl";
    tree().add(button);
    // A bound of 0 ms has passed by the time any inspection starts: no bet
    // on how long the queue takes.
    make_listener(std::chrono::milliseconds(0));
    listener->start();
    for (int x : {10, 20, 30}) input().click(x, 10);
    ASSERT_TRUE(listener->wait_for_inspections(std::chrono::seconds(10)));
    const std::string lines = diagnostics.text();
    EXPECT_THAT(lines, HasSubstr("[INSPECT] (30,10) took"));
    // std::regex: GoogleTest's own on Windows knows no groups.
    EXPECT_TRUE(std::regex_search(lines, std::regex(R"(\[INSPECT\] \(30,10\) took [0-9]+ms \(started [0-9]+ms )"
                                                    R"(after the click, past the locators' bound\))")))
        << lines;
    EXPECT_TRUE(delivered()[2]->element());  // found all the same
}

TEST_F(InputListenerTest, OwnWindowsDropEventsWithoutFlushing) {
    windows().add_window({7, "Gravador", ScreenRect{0, 0, 10, 10}, true, 99});
    windows().add_window({8, "Overlay", ScreenRect{0, 0, 10, 10}, true, OWN_PID});
    start();
    input().type("ab");
    excluded = {7};
    windows().set_foreground(7);
    input().click(50, 50);
    input().wheel(50, 50, 0, 1);
    input().type("z");
    chord({named_key(NamedKey::ctrl_l), char_key("c")});
    windows().set_foreground(8);  // owned by this process
    input().click(50, 50);
    EXPECT_THAT(delivered(), IsEmpty());
    windows().set_foreground(NOTEPAD);
    input().click(50, 50);
    listener->stop();
    EXPECT_THAT(summary(), ElementsAre("type_text:ab", "click"));
}

// The window under the pointer decides for the mouse: the overlay (which
// never takes the focus from the application being recorded), the main
// window, any other window of this process. A click on another program
// counts, also on its dialog over the main window and while the main
// window is in front; a switch to the recorder is no step either.
TEST_F(InputListenerTest, ThePointersWindowDecidesForTheMouse) {
    windows().add_process(60, "/usr/bin/zenity");
    windows().add_window({7, "Gravador", ScreenRect{0, 0, 400, 300}, true, OWN_PID});
    windows().add_window({9, "Pergunta", ScreenRect{300, 200, 500, 400}, true, 60});
    windows().add_window({8, "Gravando", ScreenRect{1500, 0, 1920, 420}, true, OWN_PID});
    windows().add_window({10, "Sobre", ScreenRect{1000, 700, 1200, 800}, true, OWN_PID});
    excluded = {7, 8};
    start();
    input().click(1600, 100);  // the overlay's buttons, the notepad in front
    input().click(1600, 100, MouseButton::right);
    input().wheel(1600, 100, 0, 1);
    input().click(50, 50);     // the main window
    input().click(1100, 750);  // another window of this process
    EXPECT_THAT(delivered(), IsEmpty());
    input().click(350, 250);  // the other program's dialog over the main window
    windows().set_foreground(7);
    input().click(500, 500);  // the notepad, while the main window is in front
    input().wheel(500, 500, 0, -1);
    listener->stop();
    EXPECT_THAT(summary(), ElementsAre("click", "click", "scroll:down"));
}

// The overlay dragged by its title has moved away by the time its press is
// handled: the press the recorder's interface saw there is still its own,
// once.
TEST_F(InputListenerTest, APressTheInterfaceSawIsTheRecordersWhereverItsWindowWent) {
    start();
    listener->note_own_press(1616, 36);
    listener->note_own_press(1616, 36);  // passed on to the parent widget
    input().click(1617, 35);             // rounded from logical pixels
    EXPECT_THAT(delivered(), IsEmpty());
    input().click(1616, 36);  // a later press there is the application's
    listener->stop();
    EXPECT_THAT(summary(), ElementsAre("click"));
}

TEST_F(InputListenerTest, NewWindowsAndFocusChangesAtTheNextClick) {
    windows().add_process(60, "/usr/bin/gnome-calculator");
    start();
    // Opened from the keyboard: reported at the next click, after the keys.
    windows().add_window({200, "  Calculadora  ", ScreenRect{0, 0, 300, 300}, true, 60});
    input().tap(named_key(NamedKey::enter));
    // Opened and closed between two clicks: never seen.
    windows().add_window({201, "Efêmera", ScreenRect{0, 0, 10, 10}, true, 60});
    windows().remove_window(201);
    // This program's own new window: never reported.
    windows().add_window({202, "Nosso diálogo", ScreenRect{0, 0, 10, 10}, true, OWN_PID});
    windows().set_foreground(200);
    input().click(10, 10);
    // A title change of the same window is a focus change.
    windows().set_title(200, "Calculadora - científica");
    input().click(10, 10);
    // The same title again records nothing; a window seen again after
    // closing counts as new again.
    windows().remove_window(200);
    input().click(10, 10);
    windows().add_window({200, "Calculadora - científica", ScreenRect{0, 0, 300, 300}, true, 60});
    windows().set_foreground(200);
    input().click(10, 10);
    listener->stop();
    EXPECT_THAT(summary(), ElementsAre("press_keys:enter", "app_opened:gnome-calculator",
                                       "window_focus:  Calculadora  ", "click", "window_focus:Calculadora - científica",
                                       "click", "click", "app_opened:gnome-calculator", "click"));
    const auto opened = delivered()[1];
    EXPECT_EQ(opened->window_title, "Calculadora");
    EXPECT_EQ(load_image(opened->screenshot_path).width, 800);
    EXPECT_TRUE(delivered()[2]->screenshot_path.empty());
}

// Each action gets the locator of its window; one found while a window
// was alone is found again once another of the same program has opened.
TEST_F(InputListenerTest, WindowLocatorsFollowTheOpenWindows) {
    start();
    input().click(10, 10);
    input().type("a");
    input().tap(named_key(NamedKey::enter));
    ASSERT_TRUE(listener->wait_for_inspections(std::chrono::seconds(5)));      // found before the next window
    windows().add_window({300, "Outra", ScreenRect{0, 0, 10, 10}, true, 50});  // notepad.exe as well
    input().click(10, 10);
    listener->stop();
    ASSERT_TRUE(listener->wait_for_inspections(std::chrono::seconds(5)));
    EXPECT_THAT(summary(), ElementsAre("click", "type_text:a", "press_keys:enter", "app_opened:notepad.exe", "click"));
    std::vector<std::string> locators;
    for (const auto& action : delivered()) locators.push_back(action->window_locator());
    EXPECT_THAT(locators, ElementsAre("executable:notepad.exe", "executable:notepad.exe", "executable:notepad.exe",
                                      "executable:notepad.exe and name:Outra",
                                      "executable:notepad.exe and subname:\"Bloco de Notas\""));
}

TEST_F(InputListenerTest, EmptyTitleAtStartRecordsNoFirstChange) {
    windows().set_foreground(0);
    start();
    windows().set_foreground(NOTEPAD);
    input().click(10, 10);
    windows().add_window({300, "Outra", ScreenRect{0, 0, 10, 10}, true, 50});
    windows().set_foreground(300);
    windows().add_window({301, "", ScreenRect{0, 0, 10, 10}, true, 50});
    input().click(10, 10);
    windows().set_foreground(301);  // an empty title never replaces the last one
    input().click(10, 10);
    windows().set_foreground(300);
    input().click(10, 10);
    listener->stop();
    EXPECT_THAT(summary(),
                ElementsAre("click", "app_opened:notepad.exe", "window_focus:Outra", "click", "click", "click"));
}

TEST_F(InputListenerTest, PauseAndResume) {
    start();
    input().type("antes");
    input().key(named_key(NamedKey::ctrl_l));  // held across the pause: forgotten
    listener->pause();
    EXPECT_THAT(summary(), ElementsAre("type_text:antes"));
    input().type("durante");
    input().click(10, 10);
    input().wheel(10, 10, 0, 1);
    input().tap(named_key(NamedKey::enter));
    listener->resume();
    input().type("b");
    listener->stop();
    EXPECT_THAT(summary(), ElementsAre("type_text:antes", "type_text:b"));
}

TEST_F(InputListenerTest, StopDeliversTextOnTheCallingThreadAndKeepsLateElements) {
    FakeAccessibility::Node button;
    button.hit = {0, 0, 1920, 1080};
    button.control_type = "ButtonControl";
    tree().add(button);
    FakeAccessibility::Node entry;
    entry.control_type = "EditControl";
    entry.properties[Property::IsPassword] = false;
    tree().set_focused(tree().add(entry));
    tree().hold(true);  // the inspection, and the field check behind it, end only after the stop
    start();
    input().click(10, 10);
    input().type("fim");
    std::thread release([this] {
        while (listener->running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        tree().hold(false);
    });
    listener->stop();
    release.join();
    EXPECT_FALSE(input().mouse_hooked());
    EXPECT_FALSE(input().keyboard_hooked());
    ASSERT_THAT(summary(), ElementsAre("click", "type_text:fim"));
    EXPECT_EQ(threads[1], std::this_thread::get_id());
    ASSERT_TRUE(listener->wait_for_inspections(std::chrono::seconds(10)));
    ASSERT_TRUE(delivered()[0]->element());  // the click came before the stop
    EXPECT_EQ(delivered()[0]->element()->control_type, "ButtonControl");
    // and whoever keeps the recording hears of it
    EXPECT_THAT(updated(), Contains(delivered()[0]));
    EXPECT_FALSE(listener->text_flush_pending());  // the stop cancelled the pause: nothing fires later
    EXPECT_EQ(delivered().size(), 2u);
}

TEST_F(InputListenerTest, StopChordWorksPausedAndIsNotRecorded) {
    start();
    input().type("a");
    chord({named_key(NamedKey::ctrl_r), named_key(NamedKey::shift_l), named_key(NamedKey::f10)});
    EXPECT_EQ(stop_chords, 1);
    listener->pause();
    excluded = {NOTEPAD};
    chord({named_key(NamedKey::alt_l), named_key(NamedKey::shift_r), named_key(NamedKey::ctrl_l),
           named_key(NamedKey::f10)});
    EXPECT_EQ(stop_chords, 2);
    listener->stop();
    EXPECT_THAT(summary(), ElementsAre("type_text:a"));
}

TEST_F(InputListenerTest, HooksThatCannotStart) {
    input().set_failing(true);
    make_listener();
    EXPECT_THROW(listener->start(), BackendError);
    EXPECT_FALSE(listener->running());
}

TEST_F(InputListenerTest, FailedScreenshotsLeaveActionsWithoutOne) {
    screen().set_failing(true);
    start();
    input().click(10, 10);
    input().type("x");
    listener->stop();
    ASSERT_EQ(delivered().size(), 2u);
    EXPECT_EQ(delivered()[0]->screenshot_path, "");
    EXPECT_EQ(delivered()[1]->screenshot_path, "");
    screen().set_failing(false);
    EXPECT_NE(capture->capture().find("action_0003_"), std::string::npos);
}

// The recorder's own windows on the screen (the overlay) are black in every
// picture, the cut-out around a click and the whole monitor; a minimised
// one is not painted. Where the overlay's place cannot be read, no picture
// is taken rather than one that may show it.
TEST_F(InputListenerTest, TheOverlayIsPaintedOutOfEveryPicture) {
    windows().add_window({7, "Gravador", ScreenRect{0, 0, 400, 300}, true, OWN_PID, true});
    windows().add_window({8, "Gravando", ScreenRect{1500, 0, 1920, 420}, true, OWN_PID});
    excluded = {7, 8};
    start();
    input().type("x");         // the whole monitor, 1920 wide, saved 800 wide, when the click ends it
    input().click(1400, 300);  // the cut-out is (1100, 100) to (1700, 500)
    windows().remove_window(8);
    windows().add_window({8, "Gravando", std::nullopt, true, OWN_PID});
    input().click(600, 600);
    listener->stop();
    ASSERT_EQ(delivered().size(), 3u);
    const auto brightness = [](const Image& image, int x, int y) {
        const auto* p = &image.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                                       static_cast<std::size_t>(x)) *
                                      3];
        return p[0] + p[1] + p[2];
    };
    const Image click = load_image(delivered()[1]->screenshot_path);
    ASSERT_EQ(click.width, 600);
    EXPECT_LT(brightness(click, 500, 100), 30);   // (1600, 200): the overlay
    EXPECT_LT(brightness(click, 405, 315), 30);   // (1505, 415): near its corner
    EXPECT_GT(brightness(click, 395, 100), 150);  // (1495, 200): beside it
    EXPECT_GT(brightness(click, 500, 330), 150);  // (1600, 430): below it
    const Image whole = load_image(delivered()[0]->screenshot_path);
    ASSERT_EQ(whole.width, 800);
    const double scale = 800.0 / 1920.0;
    EXPECT_LT(brightness(whole, static_cast<int>(1700 * scale), static_cast<int>(200 * scale)), 30);
    EXPECT_GT(brightness(whole, static_cast<int>(1400 * scale), static_cast<int>(200 * scale)), 150);
    EXPECT_GT(brightness(whole, static_cast<int>(200 * scale), static_cast<int>(150 * scale)), 150);  // minimised
    EXPECT_EQ(delivered()[2]->screenshot_path, "");
}

// Text typed into password fields: a secret variable per field, no
// character kept anywhere.
class PasswordFieldTest : public InputListenerTest {
protected:
    int field(ScreenRect hit, const char* name, bool password) {
        FakeAccessibility::Node node;
        node.hit = hit;
        node.control_type = "EditControl";
        if (name) node.properties[Property::Name] = std::string(name);
        node.properties[Property::IsPassword] = password;
        node.properties[Property::BoundingRectangle] = hit;
        return tree().add(node);
    }
    // The delivered actions, secrets as "type_text:${NAME}:secret".
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        for (const auto& a : delivered()) {
            if (a->is_secret) {
                EXPECT_TRUE(a->is_variable);
                EXPECT_EQ(a->text, "");
                EXPECT_EQ(a->action_type, ActionType::TYPE_TEXT);
                out.push_back("type_text:${" + a->variable_name + "}:secret");
            } else {
                out.push_back(summary()[out.size()]);
            }
        }
        return out;
    }
    void shifted(const char* character) { chord({named_key(NamedKey::shift_l), char_key(character)}); }
    // The focus follows the tree's as the platform announces it.
    FakeFocusWatch& follow_focus() {
        backend.focus = std::make_unique<FakeFocusWatch>();
        return static_cast<FakeFocusWatch&>(*backend.focus);
    }
    // The node gets the focus (-1: the platform cannot tell which), and
    // where the focus is followed the change is announced, by notepad.
    void focus_on(int node) {
        tree().set_focused(node);
        if (!backend.focus) return;
        std::optional<TypingField> read;
        if (node >= 0) read = describe_typing_field(*tree().element(node));
        static_cast<FakeFocusWatch&>(*backend.focus).announce(read, 50);
    }
    // Everything the actions would put into a document.
    std::string recording_text() {
        Recording recording;
        for (const auto& a : delivered()) recording.add_action(a);
        return recording.to_json(true);
    }
};

TEST_F(PasswordFieldTest, EachFieldItsVariableAndNoCharacterKept) {
    const int bank = field({100, 100, 300, 130}, "Senha do banco:", true);
    const int user = field({100, 200, 300, 230}, "Usuário", false);
    const int bank_again = field({100, 300, 300, 330}, "Senha do banco:", true);
    field({100, 400, 300, 430}, nullptr, true);
    FakeFocusWatch& watch = follow_focus();
    start();

    focus_on(bank);  // the focus is known
    input().type("s3");
    shifted("q");                                 // a capital stays inside the password
    input().tap(named_key(NamedKey::backspace));  // and a correction
    input().type("Qr!");
    input().tap(named_key(NamedKey::tab));  // ends it and is recorded
    focus_on(user);
    input().type("joao");
    shifted("x");  // outside a password field: a chord of its own
    // The field's application tells what it took: none of the keys before
    // the next field's focus belongs to the password typed there.
    watch.report_taken(5);
    focus_on(bank_again);
    input().type("zz");
    input().tap(named_key(NamedKey::enter));
    focus_on(bank);  // the first field again: the same variable
    input().type("w");
    listener->stop();

    EXPECT_THAT(lines(), ElementsAre("type_text:${SENHA_DO_BANCO}:secret", "press_keys:tab", "type_text:joao",
                                     "press_keys:shift+x", "type_text:${SENHA_DO_BANCO_2}:secret", "press_keys:enter",
                                     "type_text:${SENHA_DO_BANCO}:secret"));
    EXPECT_EQ(action_line(*delivered()[0]), "[TXT] Type \"••••••\"");
    EXPECT_EQ(load_image(delivered()[0]->screenshot_path).width, 800);  // the screenshot as usual
    EXPECT_EQ(listener->field_check_failures(), 0);
    EXPECT_EQ(recording_text().find("s3"), std::string::npos);
}

// A check that fails or has not answered when the burst ends keeps the
// burst a secret, marked as unverified; an answer that comes after the
// limit but before the burst ends still counts.
TEST_F(PasswordFieldTest, AFailedOrLateCheckKeepsASecretMarkedUnverified) {
    tree().set_focused(field({0, 0, 1920, 1080}, "Senha", true));
    field_check_limit = FIELD_CHECK_LIMIT;
    start();
    tree().set_lookup_failing(true);
    input().type("S3nh4");
    input().tap(named_key(NamedKey::enter));
    tree().set_lookup_failing(false);
    tree().set_delay(FIELD_CHECK_LIMIT * 3);
    input().type("Xq9z");
    listener->stop();
    EXPECT_THAT(lines(), ElementsAre("type_text:${SENHA}:secret", "press_keys:enter", "type_text:${SENHA_2}:secret"));
    EXPECT_EQ(action_line(*delivered()[0]), "[TXT] Type \"••••••\" \u26A0 campo não verificado: tratado como senha");
    EXPECT_EQ(delivered()[2]->field_note, FIELD_NOTE_SECRET);
    EXPECT_EQ(listener->field_check_failures(), 2);
    EXPECT_NE(diagnostics.text().find("texto tratado como senha (2 até agora)"), std::string::npos)
        << diagnostics.text();
    EXPECT_EQ(recording_text().find("S3nh"), std::string::npos);
    EXPECT_EQ(recording_text().find("Xq9z"), std::string::npos);
}

TEST_F(PasswordFieldTest, AnAnswerAfterTheLimitCountsWhileTheBurstLasts) {
    tree().set_focused(field({0, 0, 1920, 1080}, "Senha", true));
    field_check_limit = std::chrono::milliseconds(1);
    start();
    tree().hold(true);
    input().type("s3nh");
    tree().hold(false);
    ASSERT_TRUE(listener->wait_for_field_checks(std::chrono::seconds(10)));
    input().type("a");
    input().tap(named_key(NamedKey::tab));
    listener->stop();
    EXPECT_THAT(lines(), ElementsAre("type_text:${SENHA}:secret", "press_keys:tab"));
    EXPECT_EQ(delivered()[0]->field_note, "");
    EXPECT_EQ(listener->field_check_failures(), 0);
}

// An application that tells nothing of its fields: the text as typed, with
// a warning on its line.
TEST_F(PasswordFieldTest, AFieldNobodyDescribesIsTextMarkedUnverified) {
    start();
    input().type("abc");
    listener->stop();
    ASSERT_THAT(summary(), ElementsAre("type_text:abc"));
    EXPECT_EQ(action_line(*delivered()[0]), "[TXT] Type \"abc\" \u26A0 campo não verificado");
    EXPECT_NE(recording_text().find("\"field_note\": \"campo não verificado\""), std::string::npos);
}

// A platform that cannot tell the focus: the field at the last click in
// the same window decides.
TEST_F(PasswordFieldTest, WhereTheFocusCannotBeToldTheLastClickDecides) {
    field({100, 200, 300, 230}, "Usuário", false);
    field({100, 400, 300, 430}, nullptr, true);
    start();
    input().click(150, 415);
    input().type("9");
    input().click(150, 215);
    input().type("ok");
    listener->stop();
    ASSERT_TRUE(listener->wait_for_inspections(std::chrono::seconds(10)));
    EXPECT_THAT(lines(), ElementsAre("click", "type_text:${SENHA}:secret", "click", "type_text:ok"));
    EXPECT_EQ(listener->field_check_failures(), 0);
}

// A form that passes the focus on by itself when a field is full: the
// branch code stays text, the password typed on at once is a secret, and
// a capital right after the move is part of it.
TEST_F(PasswordFieldTest, ABurstFollowsTheFocusFromFieldToField) {
    const int branch = field({100, 100, 300, 130}, "Agência", false);
    const int password = field({100, 200, 300, 230}, "Senha", true);
    FakeFocusWatch& watch = follow_focus();
    start();
    focus_on(branch);
    input().type("0042");
    watch.report_taken(4);
    focus_on(password);
    shifted("S");
    input().type("enha9");
    input().tap(named_key(NamedKey::enter));
    focus_on(branch);
    input().type("0043");
    listener->stop();
    EXPECT_THAT(lines(),
                ElementsAre("type_text:0042", "type_text:${SENHA}:secret", "press_keys:enter", "type_text:0043"));
    EXPECT_EQ(recording_text().find("enha"), std::string::npos);
    EXPECT_EQ(listener->field_check_failures(), 0);
    EXPECT_EQ(tree().lookups(), 0);  // every field was read when its focus arrived
}

// No field can be checked at all (the accessibility service is missing):
// the recording says so at once, and every burst is a secret.
TEST_F(PasswordFieldTest, WithoutAnyFieldCheckTheRecordingSaysSoAndKeepsEverySecret) {
    backend.accessibility = std::make_unique<NoAccessibility>("sem serviço de acessibilidade");
    start();
    input().type("abc");
    input().tap(named_key(NamedKey::enter));
    listener->stop();
    EXPECT_THAT(lines(), ElementsAre("type_text:${SENHA}:secret", "press_keys:enter"));
    EXPECT_EQ(delivered()[0]->field_note, FIELD_NOTE_SECRET);
    EXPECT_THAT(notices, ElementsAre(std::string(FIELD_CHECK_MISSING)));
    EXPECT_EQ(recording_text().find("abc"), std::string::npos);
}

// Whatever makes a character inside a password (Shift, AltGr as X11 and
// Windows report it, dead keys, the keypad, corrections, editing keys),
// it stays in the one burst and no key is named; only the keys that leave
// the field end it.
TEST_F(PasswordFieldTest, EveryKeyInsideAPasswordStaysInIt) {
    const KeyEvent dead_grave{NamedKey::none, "", "dead_grave", true};
    const KeyEvent keypad_5{NamedKey::none, "5", "KP_5", true};
    struct Case {
        const char* name;
        std::vector<std::vector<KeyEvent>> keys;  // each a chord: modifiers, then the key
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"AltGr (ISO_Level3_Shift) with letters, from the first key",
         {{named_key(NamedKey::alt_r), char_key("q")}, {char_key("a")}, {named_key(NamedKey::alt_r), char_key("e")}},
         {"type_text:${SENHA}:secret", "press_keys:tab"}},
        {"AltGr as Windows reports it: Ctrl with the right Alt",
         {{char_key("p")}, {named_key(NamedKey::ctrl_l), named_key(NamedKey::alt_r), char_key("q")}, {char_key("9")}},
         {"type_text:${SENHA}:secret", "press_keys:tab"}},
        {"dead keys, with and without Shift, and what they compose",
         {{char_key("x")}, {dead_grave}, {char_key("e")}, {named_key(NamedKey::shift_l), dead_grave}, {char_key("a")}},
         {"type_text:${SENHA}:secret", "press_keys:tab"}},
        {"the keypad, Shift, Alt, corrections and editing keys",
         {{keypad_5},
          {named_key(NamedKey::shift_l), char_key("z")},
          {named_key(NamedKey::alt_l), char_key("f")},
          {named_key(NamedKey::backspace)},
          {named_key(NamedKey::del)},
          {named_key(NamedKey::home)},
          {named_key(NamedKey::end)},
          {named_key(NamedKey::f2)},
          {char_key("w")}},
         {"type_text:${SENHA}:secret", "press_keys:tab"}},
        {"a Ctrl chord leaves the field",
         {{char_key("k")}, {named_key(NamedKey::ctrl_l), char_key("a")}, {char_key("m")}},
         {"type_text:${SENHA}:secret", "press_keys:ctrl+a", "type_text:${SENHA}:secret", "press_keys:tab"}},
        {"so do the arrows and the logo key",
         {{char_key("k")}, {named_key(NamedKey::left)}, {char_key("m")}, {named_key(NamedKey::cmd_l), char_key("r")}},
         {"type_text:${SENHA}:secret", "press_keys:left", "type_text:${SENHA}:secret", "press_keys:cmd+r",
          "press_keys:tab"}},
    };
    const int password = field({0, 0, 1920, 1080}, "Senha", true);
    for (const auto& c : cases) {
        actions.clear();
        listener.reset();
        tree().set_focused(password);
        start();
        for (const auto& keys : c.keys) {
            for (const auto& k : keys) input().key(k);
            for (const auto& k : keys) input().key(KeyEvent{k.named, k.character, k.hook_name, false});
        }
        input().tap(named_key(NamedKey::tab));
        listener->stop();
        EXPECT_EQ(lines(), c.expected) << c.name;
    }
}

// Outside a password field the same keys are what they were.
TEST_F(PasswordFieldTest, OutsideAPasswordAltGrAndShiftStayChords) {
    tree().set_focused(field({0, 0, 1920, 1080}, "Nome", false));
    start();
    input().type("ab");
    chord({named_key(NamedKey::alt_r), char_key("q")});
    chord({named_key(NamedKey::shift_l), char_key("c")});
    input().tap(named_key(NamedKey::backspace));
    listener->stop();
    EXPECT_THAT(summary(),
                ElementsAre("type_text:ab", "press_keys:alt+q", "press_keys:shift+c", "press_keys:backspace"));
}

// Nothing copied from or pasted into a password field, and no copy a
// password manager marks, becomes a clipboard action; the chord stays.
TEST_F(PasswordFieldTest, NoClipboardTextFromPasswordsOrPasswordManagers) {
    capture_clipboard = true;
    clipboard().set_text("segredo colado");
    const int password = field({100, 100, 300, 130}, "Senha", true);
    const int plain = field({100, 200, 300, 230}, "Nome", false);
    start();
    tree().set_focused(password);
    chord({named_key(NamedKey::ctrl_l), char_key("v")});
    chord({named_key(NamedKey::ctrl_l), char_key("c")});
    tree().set_focused(plain);
    chord({named_key(NamedKey::ctrl_l), char_key("v")});
    clipboard().set_text("senha do gerenciador", true);
    chord({named_key(NamedKey::ctrl_l), char_key("c")});
    listener->stop();
    EXPECT_THAT(summary(), ElementsAre("press_keys:ctrl+v", "press_keys:ctrl+c", "press_keys:ctrl+v",
                                       "clipboard:segredo colado:paste", "press_keys:ctrl+c"));
    EXPECT_EQ(clipboard().reads(), 2);
}

TEST(FieldVariableNameTest, FromTheFieldsName) {
    const std::pair<const char*, const char*> cases[] = {
        {"Senha", "SENHA"},
        {"Password", "PASSWORD"},
        {"Senha do banco:", "SENHA_DO_BANCO"},
        {"  Código PIN ", "CODIGO_PIN"},
        {"Confirmação de senha", "CONFIRMACAO_DE_SENHA"},
        {"", "SENHA"},
        {"***", "SENHA"},
        {"123", "SENHA"},
        {"密码", "SENHA"},
        {"PIN 2", "PIN_2"},
    };
    for (const auto& [field, name] : cases) EXPECT_EQ(field_variable_name(field), name) << field;
}

}  // namespace
}  // namespace ombrix
