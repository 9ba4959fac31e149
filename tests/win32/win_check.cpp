// The Windows backend against the contract of its interfaces, on Windows or
// under Wine: window queries against windows made here, a credential round
// trip, a screen grab of a known colour, and the low-level hooks fed by
// SendInput, first as raw events and then through the input listener as
// recorded actions, and the UI Automation inspector reading and searching a
// form made here.
// Prints "ok - ..." or "FAIL - ..." per check, "uia: ..." for what each UI
// Automation call returned and "not available under this Wine: ..." for what
// Wine lacks; exit code 1 when any check failed.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "check_support.h"
#include "platform/capture_backend.h"
#include "platform/credential_store.h"
#include "platform/native_window.h"
#include "platform/win32/uia_accessibility.h"
#include "platform/win32/uia_declarations.h"
#include "platform/win32/win_input.h"
#include "recorder/input_listener.h"
#include "recorder/window_info.h"
#include "utils/atomic_file.h"
#include "utils/file_lock.h"
#include "utils/text.h"
#include "utils/utf8.h"
#include "utils/wide_text.h"

using namespace ombrix;
using namespace ombrix::wincheck;
using namespace std::chrono_literals;

namespace {

constexpr COLORREF PROBE_COLOUR = RGB(10, 200, 30);

HWND make_window(const wchar_t* title, bool show, DWORD style = WS_OVERLAPPEDWINDOW, int x = 100, int y = 100) {
    static const wchar_t* class_name = [] {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = DefWindowProcW;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.hbrBackground = CreateSolidBrush(PROBE_COLOUR);
        window_class.lpszClassName = L"OmbrixCheckWindow";
        RegisterClassW(&window_class);
        return L"OmbrixCheckWindow";
    }();
    HWND window = CreateWindowExW(WS_EX_TOPMOST, class_name, title, style, x, y, 400, 300, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (show) {
        ShowWindow(window, SW_SHOWNORMAL);
        UpdateWindow(window);
    }
    pump(200ms);
    return window;
}

void check_window_queries(WindowSystem& windows) {
    HWND titled = make_window(L"  Janela de Teste  ", true);
    HWND hidden = make_window(L"Janela Oculta", false);
    HWND blank = make_window(L"   ", true, WS_OVERLAPPEDWINDOW, 300, 300);
    SetForegroundWindow(titled);
    pump(300ms);
    const auto handle = [](HWND w) { return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(w)); };

    const auto visible = get_visible_windows(windows);
    const auto found = visible.find(handle(titled));
    check("a visible window is listed with its title trimmed",
          found != visible.end() && found->second == "Janela de Teste");
    check("a hidden window is not listed", visible.count(handle(hidden)) == 0);
    check("a window with a blank title is not listed", visible.count(handle(blank)) == 0);
    check("the foreground window is the one brought forward", get_foreground_hwnd(windows) == handle(titled),
          std::to_string(get_foreground_hwnd(windows)));
    check("its title keeps its blanks", get_foreground_window_title(windows) == "  Janela de Teste  ",
          get_foreground_window_title(windows));
    RECT expected{};
    GetWindowRect(titled, &expected);
    const auto rect = get_foreground_window_rect(windows);
    check("its rectangle is GetWindowRect's, with width and height",
          rect && rect->left == expected.left && rect->bottom == expected.bottom &&
              rect->width == expected.right - expected.left && rect->height == expected.bottom - expected.top);
    check("its process is this program", get_window_process_name(windows, handle(titled)) == "ombrix_win_check.exe",
          get_window_process_name(windows, handle(titled)));
    check("a process that cannot be opened has no name", windows.process_image_path(0xFFFFFFF0u).empty());
    check("window 0 has no title, rectangle or process",
          windows.window_title(0).empty() && !windows.window_rect(0) && !windows.window_process_id(0));
    // The main window's handle: a top-level window is its own, a child
    // window (as a toolkit may nest its own) leads to its parent.
    HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, titled, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    check("the handle of a top-level window is itself", top_level_window_handle(handle(titled)) == handle(titled));
    check("the handle of a child window is its parent's", top_level_window_handle(handle(child)) == handle(titled));
    check("no window, no handle", top_level_window_handle(0) == 0 && windows_can_be_shown());
    // The window under a point: a top-level window (the topmost one there),
    // also when the point is on a child of it.
    const WindowHandle at_child =
        windows.window_at(expected.left + 3 + GetSystemMetrics(SM_CXFRAME),
                          expected.top + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME) + 3);
    const WindowHandle at_middle =
        windows.window_at((expected.left + expected.right) / 2, (expected.top + expected.bottom) / 2);
    check("the window under a point is the top-level one there, also over its child",
          at_middle == handle(titled) && at_child == handle(titled),
          std::to_string(at_middle) + " " + std::to_string(at_child));
    const std::string titled_class = windows.window_class(handle(titled));
    const std::string child_class = windows.window_class(handle(child));
    DestroyWindow(titled);
    DestroyWindow(hidden);
    DestroyWindow(blank);
    pump(200ms);
    check("a window's class is the name it was registered under, a system control's included",
          titled_class == "OmbrixCheckWindow" && child_class == "Static", titled_class + ", " + child_class);
    check("a window that is gone, and window 0, have no class",
          windows.window_class(handle(titled)).empty() && windows.window_class(0).empty());
}

// The shared .env is replaced whole and rewritten under a lock file.
void check_files(const std::filesystem::path& dir) {
    bool replaced = false;
    try {
        write_file_atomically(dir / "gravação.json", "one");
        write_file_atomically(dir / "gravação.json", "two");
        replaced = read_file(dir / "gravação.json") == "two";
    } catch (const FileWriteError& e) {
        check("a file is replaced whole", false, e.what());
        return;
    }
    check("a file is replaced whole", replaced);
    const FileLock first(dir / ".env.lock");
    const FileLock second(dir / ".env.lock", std::chrono::milliseconds(100));
    check("a lock file keeps a second holder out", first.locked() && second.opened() && !second.locked());
}

void check_credentials() {
    auto store = make_credential_store();
    const std::string name = "OmbrixRecorder/CHECK_SECRET";
    const std::string secret = "sk-ant-çheck-✓";
    bool wrote = true;
    try {
        store->erase(name);
        store->write(name, secret);
    } catch (const CredentialStoreError& error) {
        wrote = false;
        check("the credential store takes a secret", false, error.what());
    }
    if (wrote) check("the credential store takes a secret", true);
    check("and gives it back byte for byte", store->read(name) == secret);
    store->write(name, "second");
    check("writing again replaces it", store->read(name) == "second");
    store->erase(name);
    check("erasing removes it", !store->read(name));
    bool second_erase = true;
    try {
        store->erase(name);
    } catch (const CredentialStoreError&) {
        second_erase = false;
    }
    check("erasing a missing entry is no error", second_erase);
}

void check_screen(ScreenSource& screen) {
    const auto monitors = screen.monitors();
    check("the monitors are listed", !monitors.empty() && monitors[0].right > monitors[0].left);
    HWND probe = make_window(L"Cor", true, WS_POPUP | WS_VISIBLE, 200, 200);
    SetForegroundWindow(probe);
    pump(500ms);
    RECT rect{};
    GetWindowRect(probe, &rect);
    auto grabber = screen.make_grabber();
    const auto image = grabber->grab(rect.left + 50, rect.top + 50, 100, 80);
    bool colour = image && image->width == 100 && image->height == 80;
    if (colour) {
        const std::uint8_t* p = &image->pixels[(40 * 100 + 50) * 4];
        colour = p[0] == GetBValue(PROBE_COLOUR) && p[1] == GetGValue(PROBE_COLOUR) && p[2] == GetRValue(PROBE_COLOUR);
    }
    check("a grab shows the window's colour as blue, green, red", colour);
    const auto off = grabber->grab(-5000, -5000, 16, 16);
    check("a grab off the desktop is black, not a failure",
          off && std::all_of(off->pixels.begin(), off->pixels.end(), [](std::uint8_t b) { return b == 0; }));
    DestroyWindow(probe);
    pump(200ms);
}

// Input at a fast typist's pace, not a wait for an outcome: the listener's
// mouse and keyboard hooks run on threads of their own, and a key and a
// click microseconds apart (which no person makes) may reach it either way
// round.
void send(std::vector<INPUT> inputs) {
    for (auto& input : inputs) {
        SendInput(1, &input, sizeof(INPUT));
        std::this_thread::sleep_for(15ms);
    }
}

std::vector<INPUT> tap(WORD vk) {
    return {key_input(vk, false), key_input(vk, true)};
}

template <class T>
struct Collected {
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<T> items;
    std::vector<std::thread::id> threads;
    void add(T item) {
        {
            std::lock_guard guard(lock);
            items.push_back(std::move(item));
            threads.push_back(std::this_thread::get_id());
        }
        arrived.notify_all();
    }
    std::vector<T> wait_for(std::size_t count, std::chrono::milliseconds limit = 5000ms) {
        std::unique_lock guard(lock);
        arrived.wait_for(guard, limit, [&] { return items.size() >= count; });
        return items;
    }
};

void check_hooks(InputSource& input) {
    Collected<MouseButtonEvent> buttons;
    Collected<MouseWheelEvent> wheel;
    Collected<KeyEvent> keys;
    auto mouse_hook = input.start_mouse_hook([&](const MouseButtonEvent& e) { buttons.add(e); },
                                             [&](const MouseWheelEvent& e) { wheel.add(e); });
    auto keyboard_hook = input.start_keyboard_hook([&](const KeyEvent& e) { keys.add(e); });
    check("both hooks install", mouse_hook && keyboard_hook);
    if (!mouse_hook || !keyboard_hook) return;

    SetCursorPos(321, 234);
    send({mouse_input(MOUSEEVENTF_LEFTDOWN), mouse_input(MOUSEEVENTF_LEFTUP), mouse_input(MOUSEEVENTF_RIGHTDOWN),
          mouse_input(MOUSEEVENTF_RIGHTUP), mouse_input(MOUSEEVENTF_MIDDLEDOWN), mouse_input(MOUSEEVENTF_MIDDLEUP),
          mouse_input(MOUSEEVENTF_WHEEL, static_cast<DWORD>(WHEEL_DELTA)),
          mouse_input(MOUSEEVENTF_WHEEL, static_cast<DWORD>(-WHEEL_DELTA)),
          mouse_input(MOUSEEVENTF_HWHEEL, static_cast<DWORD>(WHEEL_DELTA))});
    auto b = buttons.wait_for(6);
    auto w = wheel.wait_for(3);
    check("six button events arrive", b.size() == 6, std::to_string(b.size()));
    if (b.size() == 6) {
        check("left, right and middle, down then up, in order",
              b[0].button == MouseButton::left && b[0].pressed && !b[1].pressed && b[2].button == MouseButton::right &&
                  b[4].button == MouseButton::middle && b[4].pressed && !b[5].pressed);
        check("at the pointer's position", b[0].x == 321 && b[0].y == 234,
              std::to_string(b[0].x) + "," + std::to_string(b[0].y));
        check("on the mouse event thread, not this one", buttons.threads[0] != std::this_thread::get_id());
    }
    check("wheel steps: away, towards, right",
          w.size() == 3 && w[0].dy == 1 && w[1].dy == -1 && w[2].dx == 1 && w[2].dy == 0, std::to_string(w.size()));

    std::vector<INPUT> typing = tap('A');
    for (const auto& i : tap('B')) typing.push_back(i);
    typing.push_back(key_input(VK_LSHIFT, false));
    for (const auto& i : tap('C')) typing.push_back(i);
    typing.push_back(key_input(VK_LSHIFT, true));
    typing.push_back(key_input(VK_RCONTROL, false));
    for (const auto& i : tap('V')) typing.push_back(i);
    typing.push_back(key_input(VK_RCONTROL, true));
    for (const auto& i : tap(VK_RETURN)) typing.push_back(i);
    for (const auto& i : tap(VK_SPACE)) typing.push_back(i);
    for (const auto& i : tap(VK_F5)) typing.push_back(i);
    send(typing);
    auto k = keys.wait_for(typing.size());
    check("every key event arrives", k.size() == typing.size(),
          std::to_string(k.size()) + " of " + std::to_string(typing.size()));
    std::vector<const KeyEvent*> presses;
    for (const auto& e : k)
        if (e.pressed) presses.push_back(&e);
    if (presses.size() == 9) {
        check("letters carry their text", presses[0]->character == "a" && presses[1]->character == "b",
              presses[0]->character + presses[1]->character);
        check("Shift is named and a letter under it carries its own character",
              presses[2]->named == NamedKey::shift_l && presses[3]->character == "c", presses[3]->character);
        check("right Ctrl is named and Ctrl+V carries v, not a control code",
              presses[4]->named == NamedKey::ctrl_r && presses[5]->character == "v", presses[5]->character);
        check("Enter is named and types nothing",
              presses[6]->named == NamedKey::enter && presses[6]->character.empty());
        check("the space bar carries a blank", presses[7]->named == NamedKey::space && presses[7]->character == " ");
        check("F5 is named", presses[8]->named == NamedKey::f5);
    } else {
        check("nine presses among the key events", false, std::to_string(presses.size()));
    }
    mouse_hook.reset();
    keyboard_hook.reset();
    // Hooks see input in order: once a new hook has seen the marker sent
    // after it, the key sent before had passed the stopped hook by.
    send(tap('Z'));
    Collected<KeyEvent> after;
    auto marker_hook = input.start_keyboard_hook([&](const KeyEvent& e) { after.add(e); });
    send(tap('Y'));
    check("a key sent after the stop reaches a new hook", !after.wait_for(1).empty());
    check("a stopped hook delivers nothing more", keys.wait_for(0).size() == k.size());
    marker_hook.reset();
}

void set_clipboard(const std::wstring& text) {
    if (!OpenClipboard(nullptr)) return;
    EmptyClipboard();
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    std::memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
}

// Text on the clipboard, with a format a password manager adds to it: a
// DWORD, or (without a value) a format that says so by being there.
void set_marked_clipboard(const std::wstring& text, const wchar_t* format, std::optional<DWORD> value) {
    set_clipboard(text);
    if (!OpenClipboard(nullptr)) return;
    const UINT id = RegisterClipboardFormatW(format);
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof(DWORD));
    *static_cast<DWORD*>(GlobalLock(memory)) = value.value_or(0);
    GlobalUnlock(memory);
    SetClipboardData(id, memory);
    CloseClipboard();
}

void check_clipboard_marks(CaptureBackend& backend) {
    ClipboardReader& reader = *backend.clipboard;
    set_clipboard(L"texto comum");
    const auto plain = reader.read_text(ClipboardOperation::paste, 2000ms);
    set_marked_clipboard(L"senha", L"ExcludeClipboardContentFromMonitorProcessing", std::nullopt);
    const auto excluded = reader.read_text(ClipboardOperation::paste, 2000ms);
    set_marked_clipboard(L"senha", L"CanIncludeInClipboardHistory", 0);
    const auto no_history = reader.read_text(ClipboardOperation::paste, 2000ms);
    set_marked_clipboard(L"senha", L"CanUploadToCloudClipboard", 0);
    const auto no_cloud = reader.read_text(ClipboardOperation::paste, 2000ms);
    set_marked_clipboard(L"texto comum", L"CanIncludeInClipboardHistory", 1);
    const auto history = reader.read_text(ClipboardOperation::paste, 2000ms);
    check("the clipboard is read, but not a copy a password manager marks for monitors, history or the cloud",
          plain == "texto comum" && !excluded && !no_history && !no_cloud && history == "texto comum",
          plain.value_or("-") + " " + excluded.value_or("-") + " " + no_history.value_or("-") + " " +
              no_cloud.value_or("-") + " " + history.value_or("-"));
}

void check_listener(CaptureBackend& backend, const std::filesystem::path& dir) {
    // Stands in for the program's JPEG encoder, which needs libjpeg: the
    // capture only needs bytes to write.
    ScreenshotCapture capture(*backend.screen, dir, {}, [](const Image& rgb, bool, int) -> std::optional<std::string> {
        return "P6 " + std::to_string(rgb.width) + " " + std::to_string(rgb.height) + " 255\n" +
               std::string(rgb.pixels.begin(), rgb.pixels.end());
    });
    Collected<ActionPtr> actions;
    ListenerOptions options;
    options.capture_clipboard = true;
    InputListener listener(
        backend, capture, [&](const ActionPtr& a) { actions.add(a); }, [] { return std::vector<WindowHandle>{}; }, {},
        options);
    set_clipboard(L"valor copiado");
    listener.start();
    std::vector<INPUT> typing = tap('O');
    for (const auto& i : tap('I')) typing.push_back(i);
    send(typing);
    SetCursorPos(400, 300);
    send({mouse_input(MOUSEEVENTF_LEFTDOWN), mouse_input(MOUSEEVENTF_LEFTUP)});
    actions.wait_for(2);
    std::vector<INPUT> chord{key_input(VK_LCONTROL, false)};
    for (const auto& i : tap('C')) chord.push_back(i);
    chord.push_back(key_input(VK_LCONTROL, true));
    for (const auto& i : tap(VK_TAB)) chord.push_back(i);
    send(chord);
    auto got = actions.wait_for(4, 8000ms);
    listener.stop();
    std::string summary;
    for (const auto& a : got) {
        summary += std::string(action_type_value(a->action_type));
        if (!a->text.empty()) summary += ":" + a->text;
        if (a->is_secret) summary += ":${" + a->variable_name + "}";
        for (const auto& key : a->keys) summary += "+" + key;
        summary += " ";
    }
    // This Wine has no UI Automation, so no field can be checked for a
    // password: the typed text is kept as a secret and the copy is not read
    // (the clipboard reader is checked on its own below).
    check("input becomes actions: text (a secret: its field cannot be checked here), click, chord, special key",
          summary == "type_text:${SENHA} click press_keys+ctrl+c press_keys+tab ", summary);
    const bool shots = got.size() >= 2 && !got[1]->screenshot_path.empty() &&
                       std::filesystem::file_size(utf8_path(got[1]->screenshot_path)) > 600 * 400 * 3;
    check("the click's 600 x 400 screenshot is written", shots);
}

// The parts of the UI Automation search that need no UI Automation: the
// control type of a query, runtime ids as text, and the depths of found
// elements learnt by walking up.
void check_search_helpers() {
    bool round_trip = true;
    for (int id = 50000; id <= 50040; ++id)
        round_trip = round_trip && win32::control_type_id_for_name(win32::control_type_name_for_id(id)) == id;
    check("a query's control type goes back to its UI Automation id, and an unknown one to none",
          round_trip && win32::control_type_id_for_name("Button") == 0 &&
              win32::control_type_id_for_name("Control") == 0 &&
              win32::control_type_id_for_name("ButtonsControl") == 0 && win32::control_type_id_for_name("") == 0);

    const auto ints = [](std::vector<LONG> items) {
        SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(items.size()));
        for (LONG i = 0; i < static_cast<LONG>(items.size()); ++i)
            SafeArrayPutElement(array, &i, &items[static_cast<std::size_t>(i)]);
        return array;
    };
    SAFEARRAY* id = ints({42, 1234, 5});
    SAFEARRAY* empty = ints({});
    SAFEARRAY* doubles = SafeArrayCreateVector(VT_R8, 0, 2);
    const std::string text = win32::runtime_id_text(id);
    check("a runtime id reads as its numbers joined with dots; anything else as nothing",
          text == "42.1234.5" && win32::runtime_id_text(empty).empty() && win32::runtime_id_text(doubles).empty() &&
              win32::runtime_id_text(nullptr).empty(),
          text);
    SafeArrayDestroy(id);
    SafeArrayDestroy(empty);
    SafeArrayDestroy(doubles);

    // R is the root. A > B > C > D and A > E; P1 > P2 > P3 > P4 > P5 and
    // P2 > Q; X is not below R at all.
    const std::map<std::string, std::string> parent{
        {"A", "R"},   {"B", "A"},   {"C", "B"},   {"D", "C"},   {"E", "A"},  {"P1", "R"},
        {"P2", "P1"}, {"P3", "P2"}, {"P4", "P3"}, {"P5", "P4"}, {"Q", "P2"}, {"X", ""},
    };
    struct Case {
        const char* what;
        int max_depth;
        std::vector<std::string> found;  // in search order
        std::vector<int> depths;         // 0: left out
        int steps;                       // steps up, all found elements together
    };
    const std::vector<Case> cases{
        {"each element walks up only to its first known ancestor", 3, {"A", "B", "C", "D", "E"}, {1, 2, 3, 0, 2}, 5},
        {"an ancestor known only to lie at least that deep does not settle a shallower match",
         3,
         {"P5", "Q"},
         {0, 3},
         6},
        {"below an ancestor already too deep a match is left out at once", 2, {"C", "D"}, {0, 0}, 3},
        {"an element outside the root is left out", 8, {"X"}, {0}, 1},
    };
    for (const Case& c : cases) {
        win32::DepthFinder finder(c.max_depth);
        SearchBounds bounds;
        std::vector<int> depths;
        for (const std::string& start : c.found) {
            std::string at = start;
            const auto up = [&]() -> win32::DepthFinder::Step {
                const std::string& above = parent.at(at);
                if (above.empty()) return {win32::DepthFinder::Step::none, {}};
                if (above == "R") return {win32::DepthFinder::Step::root, {}};
                at = above;
                return {win32::DepthFinder::Step::element, above};
            };
            depths.push_back(finder.depth(start, up, bounds).value_or(0));
        }
        const int steps = SearchBounds{}.nodes_left - bounds.nodes_left;
        std::string got;
        for (const int d : depths) got += std::to_string(d) + " ";
        check("depths of found elements: " + std::string(c.what), depths == c.depths && steps == c.steps,
              got + "in " + std::to_string(steps) + " steps");
    }
    const auto incomplete = [&](SearchBounds bounds) {
        win32::DepthFinder finder(8);
        std::string at = "D";
        try {
            finder.depth(
                "D",
                [&]() -> win32::DepthFinder::Step {
                    at = parent.at(at);
                    return {at == "R" ? win32::DepthFinder::Step::root : win32::DepthFinder::Step::element, at};
                },
                bounds);
        } catch (const SearchIncomplete&) {
            return true;
        }
        return false;
    };
    SearchBounds few;
    few.nodes_left = 3;
    SearchBounds late;
    late.deadline = std::chrono::steady_clock::now() - 1s;
    check("a walk up that runs out of nodes or time throws SearchIncomplete", incomplete(few) && incomplete(late));
}

std::string describe(const UiValue& value) {
    struct Visit {
        std::string operator()(std::monostate) const { return "no value"; }
        std::string operator()(const std::string& s) const { return "\"" + s + "\""; }
        std::string operator()(long long n) const { return std::to_string(n); }
        std::string operator()(double d) const { return std::to_string(d); }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(const ScreenRect& r) const {
            return "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
                   std::to_string(r.bottom) + "]";
        }
    };
    return std::visit(Visit{}, value);
}

const bool under_wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;

void not_available(const std::string& what) {
    std::printf("not available under this Wine: %s\n", what.c_str());
    std::fflush(stdout);
}

constexpr const char* not_implemented = "0x80004001";

// A reading through the backend against what Windows gives. Wine's UI
// Automation is partial: under Wine a reading without value, or a call
// Wine does not implement, is reported and not counted; a value that is
// there and wrong fails everywhere, as does anything missing on Windows.
void expect(const std::string& what, const std::function<UiValue()>& read, const UiValue& expected) {
    UiValue got;
    try {
        got = read();
    } catch (const AccessibilityError& error) {
        if (under_wine && std::strstr(error.what(), not_implemented)) return not_available(what + " (E_NOTIMPL)");
        return check(what, false, error.what());
    }
    if (under_wine && std::holds_alternative<std::monostate>(got)) return not_available(what + " (no value)");
    check(what, got == expected, describe(got));
}

UiValue text_value(const std::string& text) {
    return text.empty() ? UiValue{} : UiValue{text};
}

WindowHandle handle_of(HWND window) {
    return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(window));
}

ScreenRect window_rect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return ScreenRect{r.left, r.top, r.right, r.bottom};
}

struct Form {
    HWND window, button, edit, password;
    HWND panel, inner_button;  // a child window holding a button, one level deeper
};

// An element of no platform, for the calls that take one.
class NoElement : public UiElement {
public:
    UiValue property(Property) override { return {}; }
    std::string control_type_name() override { return {}; }
    bool supports(Pattern) override { return false; }
    UiValue pattern_field(PatternField) override { return {}; }
    std::string text_content(std::size_t) override { return {}; }
    std::unique_ptr<UiElement> parent() override { return nullptr; }
};

// Each call the backend makes, tried bare, with its HRESULT: what this
// Windows (or Wine) offers.
void print_uia_calls(IUIAutomation& automation, const Form& form) {
    const auto report = [](const char* call, HRESULT hr, IUnknown* got) {
        std::printf("uia: %s -> %s%s\n", call, win32::hresult_text(hr).c_str(),
                    SUCCEEDED(hr) && !got ? " (no object)" : "");
        if (got) got->Release();
    };
    const RECT r = [&] {
        RECT b{};
        GetWindowRect(form.button, &b);
        return b;
    }();
    const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    IUIAutomationCacheRequest* cache = nullptr;
    HRESULT hr = automation.CreateCacheRequest(&cache);
    report("CreateCacheRequest", hr, nullptr);
    if (cache) {
        report("IUIAutomationCacheRequest::AddProperty", cache->AddProperty(UIA_NamePropertyId), nullptr);
        report("IUIAutomationCacheRequest::AddPattern", cache->AddPattern(UIA_ValuePatternId), nullptr);
    }
    IUIAutomationElement* element = nullptr;
    report("ElementFromHandle", automation.ElementFromHandle(form.button, &element), element);
    element = nullptr;
    report("ElementFromHandleBuildCache", automation.ElementFromHandleBuildCache(form.button, cache, &element),
           element);
    element = nullptr;
    report("ElementFromPoint", automation.ElementFromPoint(centre, &element), element);
    element = nullptr;
    report("ElementFromPointBuildCache", automation.ElementFromPointBuildCache(centre, cache, &element), element);
    element = nullptr;
    report("GetFocusedElement", automation.GetFocusedElement(&element), element);
    element = nullptr;
    report("GetFocusedElementBuildCache", automation.GetFocusedElementBuildCache(cache, &element), element);
    IUIAutomationTreeWalker* walker = nullptr;
    report("get_ControlViewWalker", automation.get_ControlViewWalker(&walker), walker);
    if (cache) cache->Release();
}

// The locator checks' calls on the form: children, the window above an
// element and searches below the window.
void check_search(Accessibility& accessibility, const Form& form, UiElement& window, UiElement& button, UiElement& edit,
                  UiElement& password) {
    const auto attempt = [](const std::string& what, const std::function<void()>& run) {
        try {
            run();
        } catch (const AccessibilityError& error) {
            if (under_wine && std::strstr(error.what(), not_implemented)) return not_available(what + " (E_NOTIMPL)");
            check(what, false, error.what());
        }
    };
    const std::string window_id = window.runtime_id(), button_id = button.runtime_id(), edit_id = edit.runtime_id(),
                      password_id = password.runtime_id();
    check("runtime ids tell the elements apart",
          !button_id.empty() && !edit_id.empty() && button_id != edit_id && edit_id != password_id &&
              window_id != button_id,
          button_id + " " + edit_id);
    const auto names = [](const std::vector<FoundElement>& found) {
        std::string out;
        for (const auto& f : found) {
            const UiValue name = f.element->property(Property::Name);
            if (const auto* text = std::get_if<std::string>(&name)) out += *text;
            out += ";";
        }
        return out;
    };
    const auto search = [&](ElementQuery query, int max_depth = 8) {
        SearchBounds bounds;
        bounds.max_depth = max_depth;
        return accessibility.find_all(window, query, bounds);
    };

    attempt("the window's children", [&] {
        std::vector<std::string> ids;
        for (const auto& child : window.children())
            if (const std::string id = child->runtime_id(); id == button_id || id == edit_id || id == password_id)
                ids.push_back(id);
        check("the window's children hold the button and the edits in their order",
              ids == std::vector<std::string>{button_id, edit_id, password_id}, std::to_string(ids.size()));
    });
    attempt("the window holding an element", [&] {
        auto above_button = accessibility.top_level_window(button);
        auto above_window = accessibility.top_level_window(window);
        check("the window holding the button is the form; the form has none above it",
              above_button && above_button->runtime_id() == window_id && !above_window);
    });
    attempt("a search by control type", [&] {
        ElementQuery query;
        query.control_type = "EditControl";
        const auto edits = search(query);
        check("a search for the edits finds both in tree order, with their runtime ids and rectangles",
              edits.size() == 2 && edits[0].runtime_id == edit_id && edits[1].runtime_id == password_id &&
                  edits[0].rect == window_rect(form.edit) && edits[0].control_type == "EditControl",
              std::to_string(edits.size()));
        const UiValue hidden = edits.size() == 2 ? edits[1].element->property(Property::IsPassword) : UiValue{};
        check("a found element reads what the search did not", hidden == UiValue{true}, describe(hidden));
    });
    attempt("a search by class within a depth", [&] {
        ElementQuery query;
        query.class_name = "Button";
        const std::string shallow = names(search(query, 1)), deep = names(search(query, 2));
        check("a search keeps to its depth: the panel's button only at depth 2, after the form's",
              shallow == "Salvar;" && deep == "Salvar;Interno;", shallow + " / " + deep);
    });
    attempt("a search by a part of the name", [&] {
        ElementQuery query;
        query.control_type = "ButtonControl";
        query.name_part = "alva";
        const std::string found = names(search(query));
        ElementQuery unknown;
        unknown.control_type = "NoSuchControl";
        check("a part of the name is matched; a control type UI Automation lacks finds nothing",
              found == "Salvar;" && search(unknown).empty(), found);
    });
    const auto cut_short = [&](SearchBounds bounds) {
        ElementQuery query;
        query.control_type = "EditControl";
        try {
            accessibility.find_all(window, query, bounds);
        } catch (const SearchIncomplete&) {
            return true;
        } catch (const AccessibilityError&) {
        }
        return false;
    };
    SearchBounds one_node;
    one_node.nodes_left = 1;
    SearchBounds late;
    late.deadline = std::chrono::steady_clock::now() - 1s;
    check("a search out of nodes or time throws SearchIncomplete", cut_short(one_node) && cut_short(late));
}

// The elements of the form through the backend: the same cache request and
// the same reads as an inspection.
void read_form(Accessibility& accessibility, const Form& form) {
    accessibility.initialize_thread();
    IUIAutomation* automation = nullptr;
    const HRESULT made = CoCreateInstance(__uuidof(CUIAutomation), nullptr, CLSCTX_INPROC_SERVER,
                                          __uuidof(IUIAutomation), reinterpret_cast<void**>(&automation));
    std::printf("uia: CoCreateInstance(CUIAutomation) -> %s\n", win32::hresult_text(made).c_str());
    // Wine 8.0 has none: its uiautomationcore has the Uia* functions but
    // registers no CUIAutomation, and its DllGetClassObject is a stub.
    if (FAILED(made)) {
        if (under_wine)
            not_available("CoCreateInstance(CUIAutomation) (" + win32::hresult_text(made) +
                          "): no IUIAutomation, so no element can be read");
        else
            check("UI Automation can be created", false, win32::hresult_text(made));
        // The inspector learns of it as an error, for each inspection.
        const auto fails = [](const std::function<void()>& call) {
            try {
                call();
            } catch (const AccessibilityError&) {
                return true;
            }
            return false;
        };
        check("without UI Automation every inspection fails with an AccessibilityError, not a crash",
              fails([&] { accessibility.element_from_point(200, 200, 0); }) &&
                  fails([&] { accessibility.focused_element(0); }) &&
                  fails([&] { win32::element_from_window(handle_of(form.button)); }));
        // Nor is it a search that ran out of bounds, which would read as
        // "too big to tell" rather than "cannot look".
        const auto fails_outright = [](const std::function<void()>& call) {
            try {
                call();
            } catch (const SearchIncomplete&) {
                return false;
            } catch (const AccessibilityError&) {
                return true;
            }
            return false;
        };
        NoElement element;
        ElementQuery query;
        query.name = "Salvar";
        SearchBounds bounds;
        check("and so do a search and the window lookup, as errors, not as searches cut short",
              fails_outright([&] { accessibility.find_all(element, query, bounds); }) &&
                  fails_outright([&] { accessibility.top_level_window(element); }));
        return;
    }
    print_uia_calls(*automation, form);
    automation->Release();

    std::unique_ptr<UiElement> window, button, edit, password;
    try {
        window = win32::element_from_window(handle_of(form.window));
        button = win32::element_from_window(handle_of(form.button));
        edit = win32::element_from_window(handle_of(form.edit));
        password = win32::element_from_window(handle_of(form.password));
    } catch (const AccessibilityError& error) {
        if (under_wine && std::strstr(error.what(), not_implemented))
            return not_available("ElementFromHandleBuildCache (E_NOTIMPL)");
        return check("the elements of a window are read through its handle", false, error.what());
    }
    check("the elements of a window are read through its handle", window && button && edit && password);
    if (!window || !button || !edit || !password) return;

    const auto type = [](UiElement& e) { return [&e] { return text_value(e.control_type_name()); }; };
    const auto property = [](UiElement& e, Property p) { return [&e, p] { return e.property(p); }; };
    const auto field = [](UiElement& e, PatternField f) { return [&e, f] { return e.pattern_field(f); }; };
    const auto supports = [](UiElement& e, Pattern p) { return [&e, p] { return UiValue{e.supports(p)}; }; };

    expect("the button's name is its text", property(*button, Property::Name), std::string("Salvar"));
    expect("the button is a ButtonControl", type(*button), std::string("ButtonControl"));
    expect("its automation id is its control id", property(*button, Property::AutomationId), std::string("1001"));
    expect("its class name is the window class", property(*button, Property::ClassName), std::string("Button"));
    expect("its framework is Win32", property(*button, Property::FrameworkId), std::string("Win32"));
    expect("its rectangle is GetWindowRect's", property(*button, Property::BoundingRectangle),
           window_rect(form.button));
    expect("it belongs to this process", property(*button, Property::ProcessId),
           static_cast<long long>(GetCurrentProcessId()));
    expect("it is enabled", property(*button, Property::IsEnabled), true);
    expect("it is on screen", property(*button, Property::IsOffscreen), false);
    expect("it can be invoked", supports(*button, Pattern::Invoke), true);
    expect("it has no value pattern", supports(*button, Pattern::Value), false);

    expect("the edit is an EditControl", type(*edit), std::string("EditControl"));
    expect("its class name is Edit", property(*edit, Property::ClassName), std::string("Edit"));
    expect("its rectangle is GetWindowRect's", property(*edit, Property::BoundingRectangle), window_rect(form.edit));
    expect("it has a value pattern", supports(*edit, Pattern::Value), true);
    expect("its value is its text", field(*edit, PatternField::ValueValue), std::string("texto inicial"));
    expect("its value can be changed", field(*edit, PatternField::ValueIsReadOnly), false);
    expect("it is not a password field", property(*edit, Property::IsPassword), false);
    expect(
        "its text pattern gives the first characters", [&] { return text_value(edit->text_content(5)); },
        std::string("texto"));
    expect("the password edit is a password field", property(*password, Property::IsPassword), true);
    expect("and an EditControl", type(*password), std::string("EditControl"));

    expect("the window is a WindowControl", type(*window), std::string("WindowControl"));
    expect("its name is its title", property(*window, Property::Name), std::string("Formulário"));
    expect("its window pattern: topmost", field(*window, PatternField::WindowIsTopmost), true);
    expect("its window pattern: not modal", field(*window, PatternField::WindowIsModal), false);
    expect("its window pattern: can be maximized", field(*window, PatternField::WindowCanMaximize), true);
    expect(
        "the button's parent is the window",
        [&] {
            auto parent = button->parent();
            return parent ? parent->property(Property::Name) : UiValue{};
        },
        std::string("Formulário"));

    check_search(accessibility, form, *window, *button, *edit, *password);

    // The inspector's own entry points, which Wine may lack.
    const ScreenRect b = window_rect(form.button);
    expect(
        "the element at the button's centre is the button",
        [&] {
            auto e = accessibility.element_from_point((b.left + b.right) / 2, (b.top + b.bottom) / 2, 0);
            return e ? e->property(Property::Name) : UiValue{};
        },
        std::string("Salvar"));
    expect(
        "the focused element is the edit",
        [&] {
            auto e = accessibility.focused_element(0);
            return e ? e->pattern_field(PatternField::ValueValue) : UiValue{};
        },
        std::string("texto inicial"));
}

// A window of this program with a button and two edits, read on a worker
// thread (as the inspector reads, from its own thread) while this thread
// runs the window's messages.
void check_ui_automation(Accessibility& accessibility) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    Form form{};
    form.window = make_window(L"Formulário", true);
    form.button = CreateWindowExW(0, L"BUTTON", L"Salvar", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 120, 30,
                                  form.window, reinterpret_cast<HMENU>(1001), instance, nullptr);
    form.edit = CreateWindowExW(0, L"EDIT", L"texto inicial", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 50, 200, 24,
                                form.window, reinterpret_cast<HMENU>(1002), instance, nullptr);
    form.password = CreateWindowExW(0, L"EDIT", L"segredo", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_PASSWORD, 10, 90,
                                    200, 24, form.window, reinterpret_cast<HMENU>(1003), instance, nullptr);
    form.panel = CreateWindowExW(0, L"OmbrixCheckWindow", L"Painel", WS_CHILD | WS_VISIBLE, 230, 10, 150, 100,
                                 form.window, reinterpret_cast<HMENU>(1004), instance, nullptr);
    form.inner_button = CreateWindowExW(0, L"BUTTON", L"Interno", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 100,
                                        30, form.panel, reinterpret_cast<HMENU>(1005), instance, nullptr);
    SetForegroundWindow(form.window);
    SetFocus(form.edit);
    pump(300ms);
    std::atomic<bool> done = false;
    std::thread reader([&] {
        read_form(accessibility, form);
        done = true;
    });
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (!done && std::chrono::steady_clock::now() < until) pump(20ms);
    if (!done) {
        check("the UI Automation reads finish", false, "still reading after 60 s");
        std::fflush(stdout);
        std::_Exit(1);
    }
    reader.join();
    DestroyWindow(form.window);
    pump(200ms);
}

}  // namespace

int main() {
    prepare_process();
    check("UI Automation control type ids are named with the Control suffix",
          win32::control_type_name_for_id(50000) == "ButtonControl" &&
              win32::control_type_name_for_id(50004) == "EditControl" &&
              win32::control_type_name_for_id(50032) == "WindowControl" &&
              win32::control_type_name_for_id(50033) == "PaneControl" &&
              win32::control_type_name_for_id(50040) == "AppBarControl" &&
              win32::control_type_name_for_id(49999).empty() && win32::control_type_name_for_id(50041).empty());
    check_search_helpers();
    std::unique_ptr<CaptureBackend> backend;
    try {
        backend = make_capture_backend();
    } catch (const std::exception& error) {
        check("the backend starts", false, error.what());
        return 1;
    }
    const auto dir =
        std::filesystem::temp_directory_path() / ("ombrix-win-check-" + std::to_string(GetCurrentProcessId()));
    check_window_queries(*backend->windows);
    check_credentials();
    std::filesystem::create_directories(dir);
    check_files(dir);
    check_screen(*backend->screen);
    check_hooks(*backend->input);
    check_listener(*backend, dir);
    check_clipboard_marks(*backend);
    check_ui_automation(*backend->accessibility);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    std::printf("%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
