#pragma once

// A whole fake desktop as one capture backend, for tests and benchmarks
// that drive the window: one 1920 x 1080 screen, a notepad window in front
// (process 50), this program as process 1, an empty element tree and
// clipboard. `input` gets the fake input source, to inject events with.

#include <memory>

#include "platform/capture_backend.h"
#include "platform/fake/fake_input.h"

namespace ombrix {

std::unique_ptr<CaptureBackend> make_fake_desktop(FakeInputSource*& input);

}  // namespace ombrix
