// The Windows backend against the contract of its interfaces, on Windows or
// under Wine: window queries against windows made here, a credential round
// trip, a screen grab of a known colour, and the low-level hooks fed by
// SendInput, first as raw events and then through the input listener as
// recorded actions. Prints "ok - ..." or "FAIL - ..." per check; exit code 1
// when any check failed.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/capture_backend.h"
#include "platform/credential_store.h"
#include "platform/native_window.h"
#include "platform/win32/uia_accessibility.h"
#include "platform/win32/win_input.h"
#include "recorder/input_listener.h"
#include "recorder/window_info.h"
#include "utils/atomic_file.h"
#include "utils/file_lock.h"
#include "utils/text.h"
#include "utils/utf8.h"
#include "utils/wide_text.h"

using namespace ombrix;
using namespace std::chrono_literals;

namespace {

int failures = 0;

void check(const std::string& what, bool passed, const std::string& detail = {}) {
    std::printf("%s - %s%s\n", passed ? "ok" : "FAIL", what.c_str(),
                passed || detail.empty() ? "" : (" (" + detail + ")").c_str());
    std::fflush(stdout);
    if (!passed) ++failures;
}

void pump(std::chrono::milliseconds duration) {
    const auto until = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < until) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        std::this_thread::sleep_for(10ms);
    }
}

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
    DestroyWindow(titled);
    DestroyWindow(hidden);
    DestroyWindow(blank);
    pump(200ms);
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

INPUT key_input(WORD vk, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

INPUT mouse_input(DWORD flags, DWORD data = 0) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    input.mi.mouseData = data;
    return input;
}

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
    send(tap('Z'));
    std::this_thread::sleep_for(200ms);
    check("a stopped hook delivers nothing more", keys.wait_for(0).size() == k.size());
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

void check_listener(CaptureBackend& backend, const std::filesystem::path& dir) {
    // Stands in for the program's JPEG encoder, which needs libjpeg: the
    // capture only needs bytes to write.
    ScreenshotCapture capture(*backend.screen, dir, {}, [](const Image& rgb, bool, int) -> std::optional<std::string> {
        return "P6 " + std::to_string(rgb.width) + " " + std::to_string(rgb.height) + " 255\n" +
               std::string(rgb.pixels.begin(), rgb.pixels.end());
    });
    Collected<ActionPtr> actions;
    InputListener listener(
        backend, capture, [&](const ActionPtr& a) { actions.add(a); }, [] { return std::vector<WindowHandle>{}; }, {},
        ListenerOptions{true});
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
    auto got = actions.wait_for(5, 8000ms);
    listener.stop();
    std::string summary;
    for (const auto& a : got) {
        summary += std::string(action_type_value(a->action_type));
        if (!a->text.empty()) summary += ":" + a->text;
        for (const auto& key : a->keys) summary += "+" + key;
        summary += " ";
    }
    check("input becomes actions: text, click, chord, clipboard, special key",
          summary == "type_text:oi click press_keys+ctrl+c clipboard:valor copiado+copy press_keys+tab ", summary);
    const bool shots = got.size() >= 2 && !got[1]->screenshot_path.empty() &&
                       std::filesystem::file_size(utf8_path(got[1]->screenshot_path)) > 600 * 400 * 3;
    check("the click's 600 x 400 screenshot is written", shots);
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
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    std::printf("%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
