// The X11 backend against a live X server with a window manager (run by
// tests/x11/run_on_desktop.sh). Input is injected through XTEST, as
// xdotool does.

// gtest first: Xlib's macros (None, Bool, Status) would break its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
// clang-format on
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/capture_backend.h"
#include "platform/x11/x11_display.h"

namespace ombrix {
namespace {

using namespace std::chrono_literals;

// Collects what a hook's event thread hands over.
template <class Event>
struct Collected {
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<Event> events;
    void add(const Event& event) {
        {
            std::lock_guard guard(lock);
            events.push_back(event);
        }
        arrived.notify_all();
    }
    std::vector<Event> wait_for(std::size_t count) {
        std::unique_lock guard(lock);
        arrived.wait_for(guard, 5s, [&] { return events.size() >= count; });
        return events;
    }
};

class X11BackendTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { backend = make_capture_backend().release(); }
    void SetUp() override { display = x11::open_display(); }

    unsigned keycode(KeySym sym) { return XKeysymToKeycode(display.get(), sym); }
    void key_code(unsigned code, bool down) {
        XTestFakeKeyEvent(display.get(), code, down, 0);
        XSync(display.get(), False);
    }
    void key(KeySym sym, bool down) { key_code(keycode(sym), down); }
    void tap(KeySym sym) {
        key(sym, true);
        key(sym, false);
    }
    void layout(const char* name) { ASSERT_EQ(std::system((std::string("setxkbmap ") + name).c_str()), 0); }

    // Whether `done` comes true within five seconds.
    template <class Condition>
    static bool eventually(Condition done) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    // A mapped top-level window with the given properties; waits until the
    // window manager lists it and, as it does with new windows, has given it
    // the focus. Before that it may still move the focus to it, which would
    // undo an activation of another window made in between.
    Window make_window(const std::string& utf8_title, const char* latin1_title, int x, int y) {
        Display* d = display.get();
        const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, 300, 200, 0, 0, 0x0000FF);
        if (!utf8_title.empty())
            XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(utf8_title.data()),
                            static_cast<int>(utf8_title.size()));
        if (latin1_title) XStoreName(d, w, latin1_title);
        XSizeHints hints{};
        hints.flags = USPosition | PPosition;  // where we ask, not where the manager likes
        hints.x = x;
        hints.y = y;
        XSetWMNormalHints(d, w, &hints);
        const unsigned long pid = static_cast<unsigned long>(::getpid());
        XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        XMapWindow(d, w);
        XSync(d, False);
        const bool managed = eventually([&] {
            const auto all = backend->windows->top_level_windows();
            return std::find(all.begin(), all.end(), w) != all.end() && backend->windows->is_visible(w) &&
                   backend->windows->foreground_window() == w;
        });
        EXPECT_TRUE(managed) << "the window manager did not take window " << w;
        return w;
    }

    // Destroys a window of make_window's and waits until the window manager
    // has let it go. The next test's connection gets the same window ids,
    // and a manager still letting go of the old window (moving it back,
    // reparenting it to the root) would do that to the new one.
    void destroy_window(Window w) {
        XDestroyWindow(display.get(), w);
        XSync(display.get(), False);  // gone for every connection from here on
        const bool released = eventually([&] {
            const auto all = backend->windows->top_level_windows();
            return std::find(all.begin(), all.end(), w) == all.end();
        });
        EXPECT_TRUE(released) << "the window manager still lists window " << w;
    }

    void activate(Window w) {
        Display* d = display.get();
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;  // from a pager: honoured at once
        XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync(d, False);
        eventually([&] { return backend->windows->foreground_window() == w; });  // the caller checks
    }

    static CaptureBackend* backend;
    x11::DisplayPtr display;
};

CaptureBackend* X11BackendTest::backend = nullptr;

TEST_F(X11BackendTest, KeysGetNamesAndTheLayoutsText) {
    layout("br");
    Collected<KeyEvent> got;
    {
        auto hook = backend->input->start_keyboard_hook([&](const KeyEvent& e) { got.add(e); });
        ASSERT_TRUE(hook);
        tap(XK_ccedilla);  // a key of its own on the Brazilian layout
        tap(XK_space);
        tap(XK_Return);
        key(XK_Shift_L, true);
        tap(XK_a);
        key(XK_Shift_L, false);
        key(XK_Control_R, true);
        tap(XK_c);
        key(XK_Control_R, false);
        tap(XK_F10);
        tap(XK_KP_Add);
        got.wait_for(18);
    }
    layout("us");
    std::vector<KeyEvent> presses;
    for (const auto& e : got.events)
        if (e.pressed) presses.push_back(e);
    ASSERT_EQ(presses.size(), 9u);
    EXPECT_EQ(presses[0].character, "ç");
    EXPECT_EQ(presses[0].named, NamedKey::none);
    EXPECT_EQ(presses[1].named, NamedKey::space);
    EXPECT_EQ(presses[1].character, " ");
    EXPECT_EQ(presses[2].named, NamedKey::enter);
    EXPECT_EQ(presses[2].character, "");
    EXPECT_EQ(presses[3].named, NamedKey::shift_l);
    EXPECT_EQ(presses[4].character, "a");  // with a modifier: the key's own character
    EXPECT_EQ(presses[4].hook_name, "A");
    EXPECT_EQ(presses[5].named, NamedKey::ctrl_r);
    EXPECT_EQ(presses[6].character, "c");  // not the control code
    EXPECT_EQ(presses[7].named, NamedKey::f10);
    EXPECT_EQ(presses[8].character, "+");
    EXPECT_EQ(presses[8].hook_name, "KP_Add");
}

// The text follows the server while the hook runs: a modifier still down
// from the chord that started the recording, a new keymap from setxkbmap,
// and a layout switcher locking the second group without a key.
TEST_F(X11BackendTest, TextFollowsTheServersModifiersAndLayouts) {
    layout("us");
    // One key throughout, by its code: ";" on the US layout, "ç" on the
    // Brazilian one.
    const unsigned code = keycode(XK_semicolon);
    const auto press = [&] {
        key_code(code, true);
        key_code(code, false);
    };
    Collected<KeyEvent> got;
    key(XK_Shift_L, true);
    {
        auto hook = backend->input->start_keyboard_hook([&](const KeyEvent& e) { got.add(e); });
        ASSERT_TRUE(hook);
        key(XK_Shift_L, false);
        press();
        layout("br");
        press();
        layout("us,br");
        press();
        XkbLockGroup(display.get(), XkbUseCoreKbd, 1);
        XSync(display.get(), False);
        press();
        got.wait_for(9);
    }
    XkbLockGroup(display.get(), XkbUseCoreKbd, 0);
    layout("us");
    std::vector<std::string> typed;
    for (const auto& e : got.events)
        if (e.pressed) typed.push_back(e.character);
    EXPECT_EQ(typed, (std::vector<std::string>{";", "ç", ";", "ç"}));
}

TEST_F(X11BackendTest, ButtonsAndWheelSteps) {
    Collected<MouseButtonEvent> buttons;
    Collected<MouseWheelEvent> wheel;
    {
        auto hook = backend->input->start_mouse_hook([&](const MouseButtonEvent& e) { buttons.add(e); },
                                                     [&](const MouseWheelEvent& e) { wheel.add(e); });
        ASSERT_TRUE(hook);
        XTestFakeMotionEvent(display.get(), -1, 640, 360, 0);
        for (unsigned button : {1u, 3u, 2u, 4u, 5u, 6u, 7u, 8u}) {
            XTestFakeButtonEvent(display.get(), button, True, 0);
            XTestFakeButtonEvent(display.get(), button, False, 0);
        }
        XSync(display.get(), False);
        buttons.wait_for(8);
        wheel.wait_for(4);
    }
    ASSERT_EQ(buttons.events.size(), 8u);
    const MouseButton expected[] = {MouseButton::left, MouseButton::right, MouseButton::middle, MouseButton::other};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(buttons.events[2 * i].button, expected[i]);
        EXPECT_TRUE(buttons.events[2 * i].pressed);
        EXPECT_FALSE(buttons.events[2 * i + 1].pressed);
        EXPECT_EQ(buttons.events[2 * i].x, 640);
        EXPECT_EQ(buttons.events[2 * i].y, 360);
    }
    ASSERT_EQ(wheel.events.size(), 4u);  // one per step, releases dropped
    EXPECT_EQ(wheel.events[0].dy, 1);
    EXPECT_EQ(wheel.events[1].dy, -1);
    EXPECT_EQ(wheel.events[2].dx, -1);
    EXPECT_EQ(wheel.events[3].dx, 1);
}

TEST_F(X11BackendTest, WindowsTheirTitlesProcessesAndFrames) {
    const Window modern = make_window("Ação ✓", "fallback", 100, 100);
    const Window legacy = make_window("", "Caf\xe9", 500, 100);  // Latin-1 WM_NAME only
    activate(modern);
    WindowSystem& windows = *backend->windows;
    EXPECT_EQ(windows.foreground_window(), modern);
    EXPECT_EQ(windows.window_title(modern), "Ação ✓");
    EXPECT_EQ(windows.window_title(legacy), "Café");
    EXPECT_EQ(windows.window_process_id(modern), static_cast<std::uint32_t>(::getpid()));
    EXPECT_EQ(windows.process_image_path(::getpid()), std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(windows.current_process_id(), static_cast<std::uint32_t>(::getpid()));
    const auto rect = windows.window_rect(modern);
    ASSERT_TRUE(rect);
    // The frame of the window manager counts, as on Windows.
    EXPECT_GT(rect->right - rect->left, 300);
    EXPECT_GT(rect->bottom - rect->top, 200);

    // Minimised still counts as visible; withdrawn does not.
    XIconifyWindow(display.get(), legacy, DefaultScreen(display.get()));
    XSync(display.get(), False);
    EXPECT_TRUE(eventually([&] {  // the window manager has unmapped it
        XWindowAttributes attributes{};
        XGetWindowAttributes(display.get(), legacy, &attributes);
        return attributes.map_state != IsViewable;
    }));
    EXPECT_TRUE(windows.is_visible(legacy));
    destroy_window(modern);
    EXPECT_FALSE(windows.is_visible(modern));
    EXPECT_EQ(windows.window_title(modern), "");  // gone: empty, and no crash
    EXPECT_FALSE(windows.window_rect(modern));
    EXPECT_FALSE(windows.window_process_id(modern));
    destroy_window(legacy);
}

TEST_F(X11BackendTest, GrabsTheScreenWithBlackBeyondIt) {
    const auto monitors = backend->screen->monitors();
    ASSERT_FALSE(monitors.empty());
    EXPECT_EQ(monitors[0], (ScreenRect{0, 0, 1920, 1080}));

    const Window blue = make_window("Azul", nullptr, 1700, 900);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display.get(), blue, &attributes);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display.get(), blue, DefaultRootWindow(display.get()), 0, 0, &x, &y, &child);
    auto grabber = backend->screen->make_grabber();
    // A cut-out reaching past the right and bottom edges.
    const auto image = grabber->grab(x + 10, y + 10, 600, 400);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 600);
    const auto pixel = [&](int px, int py) { return &image->pixels[(static_cast<std::size_t>(py) * 600 + px) * 4]; };
    EXPECT_EQ(pixel(5, 5)[0], 0xFF);  // blue, green, red
    EXPECT_EQ(pixel(5, 5)[1], 0x00);
    EXPECT_EQ(pixel(5, 5)[2], 0x00);
    const int beyond_x = 1920 - (x + 10) + 5, beyond_y = 1080 - (y + 10) + 5;
    ASSERT_LT(beyond_x, 600);
    ASSERT_LT(beyond_y, 400);
    EXPECT_EQ(pixel(beyond_x, 5)[0] | pixel(beyond_x, 5)[1] | pixel(beyond_x, 5)[2], 0);
    EXPECT_EQ(pixel(5, beyond_y)[0] | pixel(5, beyond_y)[1] | pixel(5, beyond_y)[2], 0);
    // Entirely off the desktop: all black, not a failure.
    const auto off = grabber->grab(-1000, -1000, 10, 10);
    ASSERT_TRUE(off);
    EXPECT_EQ(std::count(off->pixels.begin(), off->pixels.end(), 0), 400);

    // Rows lent by the grabber (on the screen: its shared segment; across
    // the edge: its own copy) hold the same pixels as a grab.
    for (const auto& [left, top] : {std::pair{100, 100}, std::pair{x + 10, y + 10}}) {
        const auto copy = grabber->grab(left, top, 600, 400);
        ASSERT_TRUE(copy);
        std::vector<std::uint8_t> lent;
        ASSERT_TRUE(grabber->grab_with(left, top, 600, 400, [&](const std::uint8_t* rows, std::size_t stride) {
            for (int row = 0; row < 400; ++row)
                lent.insert(lent.end(), rows + static_cast<std::size_t>(row) * stride,
                            rows + static_cast<std::size_t>(row) * stride + 600 * 4);
        }));
        // The fourth byte of a pixel is unused and may differ.
        ASSERT_EQ(lent.size(), copy->pixels.size());
        for (std::size_t i = 0; i < lent.size(); ++i) {
            if (i % 4 == 3) continue;
            ASSERT_EQ(lent[i], copy->pixels[i]) << "byte " << i << " at " << left << "," << top;
        }
    }
    destroy_window(blue);
}

TEST_F(X11BackendTest, ClipboardText) {
    ClipboardReader& clipboard = *backend->clipboard;
    EXPECT_FALSE(clipboard.read_text(ClipboardOperation::paste, 500ms));  // nobody owns it yet
    ASSERT_EQ(std::system("printf 'texto colado' | xclip -selection clipboard"), 0);
    // xclip returns before the process it leaves behind takes the selection.
    const Atom selection = XInternAtom(display.get(), "CLIPBOARD", False);
    ASSERT_TRUE(eventually([&] { return XGetSelectionOwner(display.get(), selection) != None; }));
    EXPECT_EQ(clipboard.read_text(ClipboardOperation::paste, 10000ms), "texto colado");

    // A copy reads the text of the owner that took the clipboard after the
    // last read, here once it is known to have taken it (a start of xclip
    // timed against the reader's wait would be a bet on a quiet machine).
    const Window before = XGetSelectionOwner(display.get(), selection);
    ASSERT_EQ(std::system("printf 'cópia nova' | xclip -selection clipboard"), 0);
    ASSERT_TRUE(eventually([&] {
        const Window now = XGetSelectionOwner(display.get(), selection);
        return now != None && now != before;
    }));
    EXPECT_EQ(clipboard.read_text(ClipboardOperation::copy, 10000ms), "cópia nova");
}

// A clipboard owner of our own that offers its text and, as password
// managers do, the x-kde-passwordManagerHint target.
class ClipboardOwner {
public:
    ClipboardOwner(std::string text, std::optional<std::string> hint)
        : _display(x11::open_display()), _text(std::move(text)), _hint(std::move(hint)) {
        Display* d = _display.get();
        _window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        _clipboard = XInternAtom(d, "CLIPBOARD", False);
        XSetSelectionOwner(d, _clipboard, _window, CurrentTime);
        XSync(d, False);
        _thread = std::thread([this] { serve(); });
    }
    ~ClipboardOwner() {
        _stop = true;
        _thread.join();
        XDestroyWindow(_display.get(), _window);
        XSync(_display.get(), False);
    }

private:
    void serve() {
        Display* d = _display.get();
        const Atom targets = XInternAtom(d, "TARGETS", False), utf8 = XInternAtom(d, "UTF8_STRING", False),
                   hint = XInternAtom(d, "x-kde-passwordManagerHint", False);
        while (!_stop) {
            if (!XPending(d)) {
                std::this_thread::sleep_for(5ms);
                continue;
            }
            XEvent event;
            XNextEvent(d, &event);
            if (event.type != SelectionRequest) continue;
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.requestor = request.requestor;
            reply.selection = request.selection;
            reply.target = request.target;
            reply.time = request.time;
            reply.property = request.property;
            if (request.target == targets) {
                std::vector<Atom> offered{targets, utf8};
                if (_hint) offered.push_back(hint);
                XChangeProperty(d, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(offered.data()),
                                static_cast<int>(offered.size()));
            } else if (request.target == utf8 || (_hint && request.target == hint)) {
                const std::string& value = request.target == utf8 ? _text : *_hint;
                XChangeProperty(d, request.requestor, request.property, request.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()));
            } else {
                reply.property = None;
            }
            XSendEvent(d, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
            XFlush(d);
        }
    }

    x11::DisplayPtr _display;
    std::string _text;
    std::optional<std::string> _hint;
    Window _window = 0;
    Atom _clipboard = None;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

// A password manager's copy is never read; other owners' copies are.
TEST_F(X11BackendTest, ClipboardCopiesMarkedSecretAreNotRead) {
    ClipboardReader& clipboard = *backend->clipboard;
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {std::nullopt, "texto comum"},
        {"secret", std::nullopt},
        {"", "texto comum"},
    };
    for (const auto& [hint, expected] : cases) {
        ClipboardOwner owner("texto comum", hint);
        EXPECT_EQ(clipboard.read_text(ClipboardOperation::paste, 2000ms), expected) << hint.value_or("no hint");
    }
}

}  // namespace
}  // namespace ombrix
