#pragma once

#include <atomic>
#include <mutex>

#include "platform/screen_grabber.h"

namespace ombrix {

// A synthetic desktop for tests: each pixel's colour encodes its position
// (blue = x mod 256, green = y mod 256, red = 200 inside the desktop, black
// outside). Records every grab and can be told to fail.
class FakeScreen : public ScreenSource {
public:
    struct Grab {
        int left, top, width, height;
    };

    explicit FakeScreen(std::vector<ScreenRect> monitors) : _monitors(std::move(monitors)) {}

    std::vector<ScreenRect> monitors() const override { return _monitors; }
    std::unique_ptr<ScreenGrabber> make_grabber() const override;

    std::vector<Grab> grabs() const;
    int grabbers_made() const { return _grabbers_made; }
    void set_failing(bool failing) { _failing = failing; }

private:
    friend class FakeGrabber;
    std::vector<ScreenRect> _monitors;
    mutable std::mutex _lock;
    mutable std::vector<Grab> _grabs;
    mutable std::atomic<int> _grabbers_made{0};
    std::atomic<bool> _failing{false};
};

}  // namespace ombrix
