#include "platform/fake/fake_screen.h"

namespace ombrix {

class FakeGrabber : public ScreenGrabber {
public:
    explicit FakeGrabber(const FakeScreen& screen) : _screen(screen) {}

    std::optional<BgrxImage> grab(int left, int top, int width, int height) override {
        {
            std::lock_guard guard(_screen._lock);
            _screen._grabs.push_back({left, top, width, height});
        }
        if (_screen._failing) return std::nullopt;
        BgrxImage image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int sx = left + x, sy = top + y;
                bool inside = false;
                for (const auto& m : _screen._monitors)
                    inside = inside || (sx >= m.left && sx < m.right && sy >= m.top && sy < m.bottom);
                std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * width + x) * 4];
                if (!inside) continue;
                p[0] = static_cast<std::uint8_t>(sx & 0xFF);
                p[1] = static_cast<std::uint8_t>(sy & 0xFF);
                p[2] = 200;
                p[3] = 0xFF;
            }
        }
        return image;
    }

private:
    const FakeScreen& _screen;
};

std::unique_ptr<ScreenGrabber> FakeScreen::make_grabber() const {
    ++_grabbers_made;
    return std::make_unique<FakeGrabber>(*this);
}

std::vector<FakeScreen::Grab> FakeScreen::grabs() const {
    std::lock_guard guard(_lock);
    return _grabs;
}

}  // namespace ombrix
