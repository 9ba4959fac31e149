#include "recorder/window_info.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_window_system.h"

namespace ombrix {
namespace {

TEST(WindowInfoTest, ForegroundQueries) {
    FakeWindowSystem system;
    EXPECT_EQ(get_foreground_window_title(system), "");
    EXPECT_EQ(get_foreground_hwnd(system), 0u);
    EXPECT_FALSE(get_foreground_window_rect(system));

    system.add_window({7, "  Calculadora  ", ScreenRect{100, 50, 500, 450}, true, 42});
    system.add_window({8, "Sem retângulo", std::nullopt, true, 43});
    system.set_foreground(7);
    EXPECT_EQ(get_foreground_window_title(system), "  Calculadora  ");
    EXPECT_EQ(get_foreground_hwnd(system), 7u);
    EXPECT_EQ(get_foreground_window_rect(system), (WindowRect{100, 50, 500, 450, 400, 400}));
    EXPECT_EQ(get_relative_coordinates(90, 60, *get_foreground_window_rect(system)), std::make_pair(-10, 10));
    system.set_foreground(8);
    EXPECT_FALSE(get_foreground_window_rect(system));
}

TEST(WindowInfoTest, VisibleWindowsAndProcessNames) {
    FakeWindowSystem system;
    system.add_window({1, "  Bloco de Notas  ", std::nullopt, true, 10});
    system.add_window({2, "   ", std::nullopt, true, 10});
    system.add_window({3, "", std::nullopt, true, 10});
    system.add_window({4, "Oculta", std::nullopt, false, 11});
    system.add_window({5, "Sem processo", std::nullopt, true, std::nullopt});
    system.add_process(10, "C:\\Windows\\System32\\notepad.exe");
    system.add_process(11, "/usr/bin/zenity");
    system.add_process(12, "");  // cannot be opened
    system.add_window({6, "Protegida", std::nullopt, true, 12});
    EXPECT_EQ(get_visible_windows(system),
              (std::map<WindowHandle, std::string>{{1, "Bloco de Notas"}, {5, "Sem processo"}, {6, "Protegida"}}));
    EXPECT_EQ(get_window_process_name(system, 1), "notepad.exe");
    EXPECT_EQ(get_window_process_name(system, 4), "zenity");
    EXPECT_EQ(get_window_process_name(system, 5), "");
    EXPECT_EQ(get_window_process_name(system, 6), "");
    EXPECT_EQ(get_window_process_name(system, 99), "");
}

}  // namespace
}  // namespace ombrix
