#include "platform/fake/fake_desktop.h"

#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_screen.h"
#include "platform/fake/fake_window_system.h"

namespace ombrix {

std::unique_ptr<CaptureBackend> make_fake_desktop(FakeInputSource*& input) {
    auto backend = std::make_unique<CaptureBackend>();
    auto windows = std::make_unique<FakeWindowSystem>();
    windows->set_current_process_id(1);
    windows->add_process(50, "C:\\Windows\\notepad.exe");
    windows->add_window({100, "Bloco de Notas", ScreenRect{100, 50, 900, 650}, true, 50});
    windows->set_foreground(100);
    backend->windows = std::move(windows);
    backend->screen = std::make_unique<FakeScreen>(std::vector<ScreenRect>{{0, 0, 1920, 1080}});
    auto fake_input = std::make_unique<FakeInputSource>();
    input = fake_input.get();
    backend->input = std::move(fake_input);
    backend->accessibility = std::make_unique<FakeAccessibility>();
    backend->clipboard = std::make_unique<FakeClipboardReader>();
    return backend;
}

}  // namespace ombrix
