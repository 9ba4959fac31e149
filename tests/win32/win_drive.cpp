// Works the real program's window under Wine for scripts/test-windows.sh, as
// a user would: with the mouse and the keyboard through SendInput, and by
// looking at the screen. Each command prints "ok - ..." or "FAIL - ..." per
// check and exits 1 when one failed.
//
//   window TITLE PICTURE   waits for the main window (its title starts with
//                          TITLE), checks its frame and dark colours and
//                          writes the whole screen to PICTURE (PNG)
//   press-record TITLE     clicks the window's record button, found by its
//                          colour, and waits for the window to minimise
//   fill-form TEXT DONE    shows a small form, clicks its field, types TEXT;
//                          on the recording overlay pauses, clicks the form's
//                          button, resumes and asks for a wait; clicks the
//                          button again and presses the stop chord; keeps the
//                          form up until the file DONE exists
//   credential NAME VALUE  the generic credential NAME holds VALUE

// clang-format off
#include <windows.h>
#include <wincred.h>
// clang-format on

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "check_support.h"
#include "platform/capture_backend.h"
#include "platform/screen_grabber.h"
#include "utils/atomic_file.h"
#include "utils/image_utils.h"
#include "utils/utf8.h"
#include "utils/wide_text.h"

using namespace ombrix;
using namespace ombrix::wincheck;
using namespace std::chrono_literals;

namespace {

// The colours of the window's theme, as the screen shows them.
struct Rgb {
    int r, g, b;
    bool close_to(const Rgb& other, int tolerance = 6) const {
        return std::abs(r - other.r) <= tolerance && std::abs(g - other.g) <= tolerance &&
               std::abs(b - other.b) <= tolerance;
    }
};
constexpr Rgb BG{0x12, 0x12, 0x1e};
constexpr Rgb SURFACE{0x1a, 0x1a, 0x2e};
constexpr Rgb DANGER{0xe9, 0x45, 0x60};
constexpr Rgb PAUSE{0xf0, 0xa5, 0x00};  // the overlay's pause button
constexpr Rgb WAIT{0x32, 0x82, 0xb8};   // and its wait button

std::string describe(const Rgb& c) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

struct Screen {
    int left = 0, top = 0;
    BgrxImage image;
    Rgb at(int x, int y) const {
        const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y - top) * image.width + (x - left)) * 4];
        return {p[2], p[1], p[0]};
    }
};

std::optional<Screen> grab(const RECT& area) {
    auto backend = make_capture_backend();
    auto image =
        backend->screen->make_grabber()->grab(area.left, area.top, area.right - area.left, area.bottom - area.top);
    if (!image) return std::nullopt;
    return Screen{area.left, area.top, std::move(*image)};
}

struct Found {
    HWND window = nullptr;
    std::wstring prefix;
};

BOOL CALLBACK match_title(HWND window, LPARAM data) {
    auto* found = reinterpret_cast<Found*>(data);
    wchar_t title[256]{};
    GetWindowTextW(window, title, 256);
    if (IsWindowVisible(window) && std::wstring(title).rfind(found->prefix, 0) == 0) {
        found->window = window;
        return FALSE;
    }
    return TRUE;
}

HWND wait_for_window(const std::string& prefix, std::chrono::seconds limit = 60s) {
    Found found{nullptr, widen(prefix)};
    pump_until(
        [&] {
            EnumWindows(match_title, reinterpret_cast<LPARAM>(&found));
            return found.window != nullptr;
        },
        limit);
    return found.window;
}

// The area of a colour in `area` (a button: its pixels outside the label),
// or nothing when there is no sizeable one.
std::optional<RECT> find_area(const Screen& screen, const RECT& area, const Rgb& colour) {
    long left = area.right, right = area.left, top = area.bottom, bottom = area.top;
    for (long y = area.top; y < area.bottom; ++y)
        for (long x = area.left; x < area.right; ++x)
            if (screen.at(x, y).close_to(colour, 2)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right - left < 20 || bottom - top < 10) return std::nullopt;
    return RECT{left, top, right + 1, bottom + 1};
}

// The lowest block of rows holding the colour: the overlay's buttons lie
// below its list, whose lines (a notice) may be drawn in the same colour.
std::optional<RECT> find_lowest_area(const Screen& screen, const RECT& area, const Rgb& colour) {
    long bottom = -1, top = -1;
    for (long y = area.bottom - 1; y >= area.top; --y) {
        int count = 0;
        for (long x = area.left; x < area.right; ++x) count += screen.at(x, y).close_to(colour, 2) ? 1 : 0;
        if (count >= 10) {
            if (bottom < 0) bottom = y;
            top = y;
        } else if (bottom >= 0) {
            break;
        }
    }
    if (bottom < 0) return std::nullopt;
    return find_area(screen, RECT{area.left, top, area.right, bottom + 1}, colour);
}

// Where a user clicks a button or field.
POINT centre(const RECT& r) {
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

std::optional<POINT> find_colour(const Screen& screen, const RECT& area, const Rgb& colour) {
    const auto found = find_area(screen, area, colour);
    if (!found) return std::nullopt;
    return centre(*found);
}

// How many dark pixels a button's label has: "Continuar" has more than
// "Pausar", whether the pointer is over the button or not.
int label_pixels(const RECT& button) {
    const auto screen = grab(button);
    if (!screen) return -1;
    int dark = 0;
    for (long y = button.top; y < button.bottom; ++y)
        for (long x = button.left; x < button.right; ++x) {
            const Rgb c = screen->at(x, y);
            if (c.r + c.g + c.b < 3 * 90) ++dark;
        }
    return dark;
}

void send(std::vector<INPUT> inputs) {
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    dispatch_messages();
}

void click_at(POINT at) {
    SetCursorPos(at.x, at.y);
    send({mouse_input(MOUSEEVENTF_LEFTDOWN), mouse_input(MOUSEEVENTF_LEFTUP)});
}

void type_text(const std::string& text) {
    for (const char c : text) {
        const SHORT vk = VkKeyScanW(static_cast<wchar_t>(c));
        const bool shift = (vk >> 8) & 1;
        std::vector<INPUT> inputs;
        if (shift) inputs.push_back(key_input(VK_SHIFT, false));
        inputs.push_back(key_input(static_cast<WORD>(vk & 0xff), false));
        inputs.push_back(key_input(static_cast<WORD>(vk & 0xff), true));
        if (shift) inputs.push_back(key_input(VK_SHIFT, true));
        send(inputs);
    }
}

int look_at_window(const std::string& title, const std::string& picture) {
    HWND window = wait_for_window(title);
    check("the main window opens, titled \"" + title + "...\"", window != nullptr);
    if (!window) return 1;
    wchar_t text[256]{};
    GetWindowTextW(window, text, 256);
    std::printf("  title: %s\n", narrow(text).c_str());
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    check("it has the system's frame: title bar, minimise and maximise boxes",
          (style & WS_CAPTION) == WS_CAPTION && (style & WS_MINIMIZEBOX) && (style & WS_MAXIMIZEBOX));
    // The screen is read until the window has painted: the header bar's
    // surface colour 4 pixels below the window's top, the window's
    // background in the content area's left margin a third down, and the
    // record button.
    RECT desktop{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    RECT client{};
    std::optional<Screen> screen;
    Rgb header{}, margin{};
    bool button = false;
    pump_until(
        [&] {
            GetClientRect(window, &client);
            MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
            screen = grab(desktop);
            if (!screen) return false;
            header = screen->at(client.left + 200, client.top + 4);
            margin = screen->at(client.left + 6, client.top + (client.bottom - client.top) / 3);
            button = find_colour(*screen, client, DANGER).has_value();
            return header.close_to(SURFACE) && margin.close_to(BG) && button;
        },
        30s);
    std::printf("  client area: %ld,%ld %ldx%ld\n", client.left, client.top, client.right - client.left,
                client.bottom - client.top);
    check("the screen can be read", screen.has_value());
    if (!screen) return 1;
    check("the header bar is " + describe(SURFACE), header.close_to(SURFACE), describe(header));
    check("the window's background is " + describe(BG), margin.close_to(BG), describe(margin));
    check("the record button is drawn in " + describe(DANGER), button);
    Image rgb{screen->image.width, screen->image.height, 3, {}};
    rgb.pixels.reserve(static_cast<std::size_t>(rgb.width) * rgb.height * 3);
    for (std::size_t i = 0; i + 3 < screen->image.pixels.size(); i += 4)
        rgb.pixels.insert(rgb.pixels.end(),
                          {screen->image.pixels[i + 2], screen->image.pixels[i + 1], screen->image.pixels[i]});
    const auto png = encode_png(rgb);
    bool written = false;
    if (png) {
        try {
            write_file_atomically(utf8_path(picture), *png);
            written = true;
        } catch (const std::exception&) {
        }
    }
    check("the screen's picture is written", written, picture);
    return failures == 0 ? 0 : 1;
}

int press_record(const std::string& title) {
    HWND window = wait_for_window(title);
    check("the main window is up", window != nullptr);
    if (!window) return 1;
    SetForegroundWindow(window);
    RECT client{};
    GetClientRect(window, &client);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    std::optional<POINT> button;
    pump_until(
        [&] {
            const auto screen = grab(client);
            button = screen ? find_colour(*screen, client, DANGER) : std::nullopt;
            return button.has_value();
        },
        30s);
    check("the record button is found by its colour", button.has_value());
    if (!button) return 1;
    std::printf("  pressing it at %ld,%ld\n", button->x, button->y);
    click_at(*button);
    // Recording minimises the main window. (Wine without a window manager
    // leaves its last picture on the screen; Windows itself knows.)
    check("the main window is minimised", pump_until([&] { return IsIconic(window) != FALSE; }, 30s));
    return failures == 0 ? 0 : 1;
}

// The overlay's buttons with the pointer: "Pausar", then `while_paused`,
// "Continuar", "Esperar". Each label change is awaited on the screen, so the
// session is known to be paused before `while_paused` runs.
void work_the_overlay(const std::function<void()>& while_paused) {
    HWND overlay = wait_for_window("Gravando", 10s);
    check("the recording overlay is up", overlay != nullptr);
    if (!overlay) return;
    RECT area{};
    GetWindowRect(overlay, &area);
    const auto screen = grab(area);
    const auto pause = screen ? find_lowest_area(*screen, area, PAUSE) : std::nullopt;
    const auto wait = screen ? find_colour(*screen, area, WAIT) : std::nullopt;
    check("the overlay shows its pause and wait buttons", pause && wait);
    if (!pause || !wait) return;
    const auto press_until = [&](const std::function<bool(int)>& changed) {
        const int before = label_pixels(*pause);
        click_at(centre(*pause));
        return pump_until([&] { return changed(before); }, 10s);
    };
    check("\"Pausar\" turns into \"Continuar\"",
          press_until([&](int before) { return label_pixels(*pause) > before + before / 5; }));
    while_paused();
    check("\"Continuar\" turns back into \"Pausar\"",
          press_until([&](int before) { return label_pixels(*pause) < before - before / 6; }));
    // The overlay's list, between its title (and timer) and the buttons,
    // shows the wait as a new row.
    const RECT list{area.left + 8, area.top + 70, area.right - 8, pause->top - 10};
    const auto list_picture = [&] {
        const auto shot = grab(list);
        return shot ? shot->image.pixels : std::vector<std::uint8_t>{};
    };
    const auto before = list_picture();
    click_at(*wait);
    check("\"Esperar\" adds a row to the overlay's list", pump_until([&] { return list_picture() != before; }, 10s));
}

// What of the stop chord reached the form's field: F10, down or up, or the
// context menu Shift+F10 opens (not opened here: it would hold the thread).
int chord_leaks = 0;
WNDPROC edit_proc = nullptr;
LRESULT CALLBACK chord_logging_edit_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    const bool key = message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
    if ((key && w == VK_F10) || message == WM_CONTEXTMENU) {
        ++chord_leaks;
        if (message == WM_CONTEXTMENU) return 0;
    }
    return CallWindowProcW(edit_proc, window, message, w, l);
}

int fill_form(const std::string& text, const std::string& done_file) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW form_class{};
    form_class.lpfnWndProc = DefWindowProcW;
    form_class.hInstance = instance;
    form_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    form_class.lpszClassName = L"OmbrixDriveForm";
    RegisterClassW(&form_class);
    HWND form = CreateWindowExW(WS_EX_TOPMOST, L"OmbrixDriveForm", L"Cadastro", WS_OVERLAPPEDWINDOW, 700, 200, 420, 220,
                                nullptr, nullptr, instance, nullptr);
    HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 20, 30, 250, 26,
                                form, reinterpret_cast<HMENU>(1), instance, nullptr);
    edit_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&chord_logging_edit_proc)));
    HWND button = CreateWindowExW(0, L"BUTTON", L"Salvar", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 80, 120, 32, form,
                                  reinterpret_cast<HMENU>(2), instance, nullptr);
    ShowWindow(form, SW_SHOWNORMAL);
    UpdateWindow(form);
    SetForegroundWindow(form);
    check("the form comes to the front", pump_until([&] { return GetForegroundWindow() == form; }, 10s));
    const auto centre_of = [](HWND w) {
        RECT r{};
        GetWindowRect(w, &r);
        return centre(r);
    };
    click_at(centre_of(edit));
    check("the click gives the field the focus", pump_until([&] { return GetFocus() == edit; }, 10s));
    type_text(text);
    std::string typed;
    pump_until(
        [&] {
            wchar_t content[128]{};
            GetWindowTextW(edit, content, 128);
            typed = narrow(content);
            return typed == text;
        },
        10s);
    check("the form's field holds the typed text", typed == text, typed);
    work_the_overlay([&] { click_at(centre_of(button)); });
    click_at(centre_of(button));
    // The chord goes to the field, as to Notepad's text: Shift+F10 there
    // opens its context menu unless the recorder keeps the key.
    SetFocus(edit);
    check("the field has the focus again for the stop chord", pump_until([&] { return GetFocus() == edit; }, 10s));
    send({key_input(VK_CONTROL, false), key_input(VK_SHIFT, false), key_input(VK_F10, false), key_input(VK_F10, true),
          key_input(VK_SHIFT, true), key_input(VK_CONTROL, true)});
    // The recorder may still look at the form's elements: it stays up until
    // the test has seen the recording end.
    pump_until([&] { return std::filesystem::exists(utf8_path(done_file)); }, 90s);
    dispatch_messages();
    check("the stop chord never reaches the form: no F10, no context menu", chord_leaks == 0,
          std::to_string(chord_leaks) + " messages");
    DestroyWindow(form);
    return failures == 0 ? 0 : 1;
}

int credential_holds(const std::string& name, const std::string& value) {
    PCREDENTIALW credential = nullptr;
    const bool found = CredReadW(widen(name).c_str(), CRED_TYPE_GENERIC, 0, &credential);
    const bool same = found && std::string(reinterpret_cast<const char*>(credential->CredentialBlob),
                                           credential->CredentialBlobSize) == value;
    if (credential) CredFree(credential);
    check("the Windows credential store holds " + name, same, found ? "" : "not found");
    return same ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    prepare_process();
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "window") return look_at_window(args[1], args[2]);
    if (args.size() == 2 && args[0] == "press-record") return press_record(args[1]);
    if (args.size() == 3 && args[0] == "fill-form") return fill_form(args[1], args[2]);
    if (args.size() == 3 && args[0] == "credential") return credential_holds(args[1], args[2]);
    std::fprintf(stderr, "usage: ombrix_win_drive window|press-record|fill-form|credential ...\n");
    return 2;
}
