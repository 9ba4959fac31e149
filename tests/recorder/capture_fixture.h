#pragma once

// A whole fake desktop for the capture engine's tests: windows, a screen,
// injected input, an element tree and a clipboard, with the delivered
// actions collected.

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include "../lib/diagnostics_capture.h"
#include "../lib/process_id.h"
#include "platform/capture_backend.h"
#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_input.h"
#include "platform/fake/fake_screen.h"
#include "platform/fake/fake_window_system.h"
#include "recorder/session.h"

namespace ombrix {

class CaptureFixture : public ::testing::Test {
protected:
    static constexpr std::uint32_t OWN_PID = 1;
    static constexpr WindowHandle NOTEPAD = 100;

    CaptureFixture() {
        backend.windows = std::make_unique<FakeWindowSystem>();
        backend.screen = std::make_unique<FakeScreen>(std::vector<ScreenRect>{{0, 0, 1920, 1080}});
        backend.input = std::make_unique<FakeInputSource>();
        backend.accessibility = std::make_unique<FakeAccessibility>();
        backend.clipboard = std::make_unique<FakeClipboardReader>();
        windows().set_current_process_id(OWN_PID);
        windows().add_process(50, "C:\\Windows\\notepad.exe");
        windows().add_window({NOTEPAD, "Sem título - Bloco de Notas", ScreenRect{100, 50, 900, 650}, true, 50});
        windows().set_foreground(NOTEPAD);
        dir = std::filesystem::temp_directory_path() / ("ombrix-listener-" + std::to_string(test_process_id()));
    }
    ~CaptureFixture() override { std::filesystem::remove_all(dir); }

    // Field checks of the fake tree are quick; the tests do not bet on how quick.
    RecordingOptions recording_options() const {
        RecordingOptions options;
        options.screenshot_dir = dir;
        options.capture_clipboard = capture_clipboard;
        options.field_check_limit = std::chrono::seconds(10);
        return options;
    }

    FakeWindowSystem& windows() { return static_cast<FakeWindowSystem&>(*backend.windows); }
    FakeScreen& screen() { return static_cast<FakeScreen&>(*backend.screen); }
    FakeInputSource& input() { return static_cast<FakeInputSource&>(*backend.input); }
    FakeAccessibility& tree() { return static_cast<FakeAccessibility&>(*backend.accessibility); }
    FakeClipboardReader& clipboard() { return static_cast<FakeClipboardReader&>(*backend.clipboard); }

    void collect(const ActionPtr& action) {
        std::lock_guard guard(lock);
        actions.push_back(action);
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<ActionPtr> delivered() {
        std::lock_guard guard(lock);
        return actions;
    }
    // Actions reported again when their element or window locator came.
    void note_update(const ActionPtr& action) {
        std::lock_guard guard(lock);
        updates.push_back(action);
    }
    std::vector<ActionPtr> updated() {
        std::lock_guard guard(lock);
        return updates;
    }
    // The delivered actions as "type:detail" lines.
    std::vector<std::string> summary() {
        std::vector<std::string> out;
        for (const auto& a : delivered()) {
            std::string line(action_type_value(a->action_type));
            if (!a->text.empty()) line += ":" + a->text;
            for (std::size_t i = 0; i < a->keys.size(); ++i) line += (i == 0 ? ":" : "+") + a->keys[i];
            if (a->action_type == ActionType::WINDOW_FOCUS) line += ":" + a->window_title;
            out.push_back(line);
        }
        return out;
    }

    CaptureBackend backend;
    std::filesystem::path dir;
    bool capture_clipboard = false;  // the CAPTURE_CLIPBOARD the engine is built with
    DiagnosticsCapture diagnostics;  // the [INSPECT] lines
    std::mutex lock;
    std::vector<ActionPtr> actions;
    std::vector<ActionPtr> updates;
    std::vector<std::thread::id> threads;
};

}  // namespace ombrix
