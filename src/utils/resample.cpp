#include "utils/resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace ombrix {
namespace {

constexpr int PRECISION = 14;  // weights are fixed-point with this many fraction bits
constexpr double SUPPORT = 3.0;

double sinc(double x) {
    if (x == 0.0) return 1.0;
    x *= std::numbers::pi;
    return std::sin(x) / x;
}

double lanczos3(double x) {
    return (x > -SUPPORT && x < SUPPORT) ? sinc(x) * sinc(x / SUPPORT) : 0.0;
}

// For each output position, the first input index and the fixed-point
// weights of the inputs it draws from. The weights of one output sum to
// exactly 1 << PRECISION, so flat areas stay flat.
struct Coefficients {
    std::vector<int> first;
    std::vector<int> count;
    int taps = 0;  // stride of `weights`
    std::vector<std::int32_t> weights;
};

Coefficients coefficients(int in_size, int out_size) {
    const double scale = static_cast<double>(in_size) / out_size;
    const double filter_scale = std::max(scale, 1.0);
    const double support = SUPPORT * filter_scale;
    Coefficients c;
    c.taps = static_cast<int>(std::ceil(support)) * 2 + 1;
    c.first.resize(static_cast<std::size_t>(out_size));
    c.count.resize(static_cast<std::size_t>(out_size));
    c.weights.assign(static_cast<std::size_t>(out_size) * static_cast<std::size_t>(c.taps), 0);
    std::vector<double> w(static_cast<std::size_t>(c.taps));
    for (int x = 0; x < out_size; ++x) {
        const double center = (x + 0.5) * scale;
        const int lo = std::max(static_cast<int>(center - support + 0.5), 0);
        const int hi = std::min(static_cast<int>(center + support + 0.5), in_size);
        const int n = std::min(hi - lo, c.taps);
        double total = 0.0;
        for (int k = 0; k < n; ++k) {
            w[static_cast<std::size_t>(k)] = lanczos3((lo + k - center + 0.5) / filter_scale);
            total += w[static_cast<std::size_t>(k)];
        }
        std::int32_t* out = &c.weights[static_cast<std::size_t>(x) * static_cast<std::size_t>(c.taps)];
        std::int32_t fixed_total = 0;
        int largest = 0;
        for (int k = 0; k < n; ++k) {
            const double normalized = total != 0.0 ? w[static_cast<std::size_t>(k)] / total : (k == 0 ? 1.0 : 0.0);
            out[k] = static_cast<std::int32_t>(std::lround(normalized * (1 << PRECISION)));
            fixed_total += out[k];
            if (out[k] > out[largest]) largest = k;
        }
        out[largest] += (1 << PRECISION) - fixed_total;
        c.first[static_cast<std::size_t>(x)] = lo;
        c.count[static_cast<std::size_t>(x)] = n;
    }
    return c;
}

std::uint8_t clip8(std::int32_t value) {
    value = (value + (1 << (PRECISION - 1))) >> PRECISION;
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

}  // namespace

Image resize_lanczos3(const Image& in, int out_width, int out_height) {
    const int bands = in.bands;
    const auto stride_in = static_cast<std::size_t>(in.width) * static_cast<std::size_t>(bands);
    const auto stride_out = static_cast<std::size_t>(out_width) * static_cast<std::size_t>(bands);

    // Horizontal pass into an intermediate of out_width x in.height.
    std::vector<std::uint8_t> mid(stride_out * static_cast<std::size_t>(in.height));
    if (out_width == in.width) {
        mid = in.pixels;
    } else {
        const Coefficients h = coefficients(in.width, out_width);
        for (int y = 0; y < in.height; ++y) {
            const std::uint8_t* row = &in.pixels[stride_in * static_cast<std::size_t>(y)];
            std::uint8_t* out = &mid[stride_out * static_cast<std::size_t>(y)];
            for (int x = 0; x < out_width; ++x) {
                const auto xi = static_cast<std::size_t>(x);
                const std::int32_t* w = &h.weights[xi * static_cast<std::size_t>(h.taps)];
                const std::uint8_t* src = row + static_cast<std::size_t>(h.first[xi]) * static_cast<std::size_t>(bands);
                for (int b = 0; b < bands; ++b) {
                    std::int32_t acc = 0;
                    for (int k = 0; k < h.count[xi]; ++k) acc += src[k * bands + b] * w[k];
                    out[xi * static_cast<std::size_t>(bands) + static_cast<std::size_t>(b)] = clip8(acc);
                }
            }
        }
    }

    Image out;
    out.width = out_width;
    out.height = out_height;
    out.bands = bands;
    if (out_height == in.height) {
        out.pixels = std::move(mid);
        return out;
    }
    // Vertical pass: whole rows at a time, which the compiler vectorises.
    out.pixels.resize(stride_out * static_cast<std::size_t>(out_height));
    const Coefficients v = coefficients(in.height, out_height);
    std::vector<std::int32_t> acc(stride_out);
    for (int y = 0; y < out_height; ++y) {
        const auto yi = static_cast<std::size_t>(y);
        std::fill(acc.begin(), acc.end(), 0);
        const std::int32_t* w = &v.weights[yi * static_cast<std::size_t>(v.taps)];
        for (int k = 0; k < v.count[yi]; ++k) {
            const std::uint8_t* src = &mid[stride_out * static_cast<std::size_t>(v.first[yi] + k)];
            const std::int32_t weight = w[k];
            for (std::size_t i = 0; i < stride_out; ++i) acc[i] += src[i] * weight;
        }
        std::uint8_t* dst = &out.pixels[stride_out * yi];
        for (std::size_t i = 0; i < stride_out; ++i) dst[i] = clip8(acc[i]);
    }
    return out;
}

}  // namespace ombrix
