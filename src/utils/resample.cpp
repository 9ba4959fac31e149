#include "utils/resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numbers>
#include <thread>
#include <vector>

#include "utils/cpu_features.h"

namespace ombrix {
namespace {

constexpr int PRECISION = 14;  // weights are fixed-point with this many fraction bits
constexpr double SUPPORT = 3.0;

std::uint8_t clip8(std::int32_t value) {
    value = (value + (1 << (PRECISION - 1))) >> PRECISION;
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

#ifdef OMBRIX_X86_FEATURES
// The sums of bytes 0..7 and 8..15 of a block of 16, rounded, shifted and
// clamped into bytes, in order.
__attribute__((target("avx2"), always_inline)) inline __m128i sums_to_bytes_avx2(__m256i low, __m256i high) {
    const __m256i half = _mm256_set1_epi32(1 << (PRECISION - 1));
    low = _mm256_srai_epi32(_mm256_add_epi32(low, half), PRECISION);
    high = _mm256_srai_epi32(_mm256_add_epi32(high, half), PRECISION);
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(low, high), _MM_SHUFFLE(3, 1, 2, 0));
    return _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
}

// A whole output row where the processor has AVX2: 32 bytes at a time, the
// sums of every tap kept in registers, then rounded, clamped and stored, so
// no row of 32-bit sums goes through memory. Two taps at once: each pair of
// input bytes times its pair of 16-bit weights is summed in one multiply-add
// (vpmaddwd); the weights fit, none is more than about 1.3 * 2^14, and an
// odd last tap is paired with a zero weight. The same integers as the plain
// loop: the sums are rounded and shifted alike, and the two saturating
// packs clamp to 0..255 as it does (the shifted sums lie far inside 16
// bits).
__attribute__((target("avx2"))) void vertical_row_avx2(const std::uint8_t* first_row, std::size_t n,
                                                       const std::int32_t* w, int count, std::uint8_t* out) {
    const int pairs = (count + 1) / 2;
    thread_local std::vector<std::int32_t> packed;
    thread_local std::vector<const std::uint8_t*> rows;
    packed.resize(static_cast<std::size_t>(pairs));
    rows.resize(static_cast<std::size_t>(pairs) * 2);
    for (int p = 0; p < pairs; ++p) {
        const int k = 2 * p;
        const std::int32_t w1 = k + 1 < count ? w[k + 1] : 0;
        packed[static_cast<std::size_t>(p)] = static_cast<std::int32_t>((static_cast<std::uint32_t>(w1) << 16) |
                                                                        (static_cast<std::uint32_t>(w[k]) & 0xffffu));
        rows[static_cast<std::size_t>(k)] = first_row + n * static_cast<std::size_t>(k);
        rows[static_cast<std::size_t>(k) + 1] =
            k + 1 < count ? first_row + n * static_cast<std::size_t>(k + 1) : rows[static_cast<std::size_t>(k)];
    }
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i a0 = _mm256_setzero_si256(), a1 = a0, a2 = a0, a3 = a0;
        for (int p = 0; p < pairs; ++p) {
            const __m256i weights = _mm256_set1_epi32(packed[static_cast<std::size_t>(p)]);
            const std::uint8_t* s0 = rows[static_cast<std::size_t>(2 * p)] + i;
            const std::uint8_t* s1 = rows[static_cast<std::size_t>(2 * p) + 1] + i;
            const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0));
            const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1));
            const __m128i y0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + 16));
            const __m128i y1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + 16));
            a0 = _mm256_add_epi32(a0, _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(x0, x1)), weights));
            a1 = _mm256_add_epi32(a1, _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm_unpackhi_epi8(x0, x1)), weights));
            a2 = _mm256_add_epi32(a2, _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(y0, y1)), weights));
            a3 = _mm256_add_epi32(a3, _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm_unpackhi_epi8(y0, y1)), weights));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), sums_to_bytes_avx2(a0, a1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 16), sums_to_bytes_avx2(a2, a3));
    }
    for (; i < n; ++i) {
        std::int32_t sum = 0;
        for (int k = 0; k < count; ++k) sum += first_row[n * static_cast<std::size_t>(k) + i] * w[k];
        out[i] = clip8(sum);
    }
}

#endif

}  // namespace

// For each output position, the first input index and the fixed-point
// weights of the inputs it draws from. The weights of one output sum to
// exactly 1 << PRECISION, so flat areas stay flat.
RowResampler::RowResampler(int in_size, int out_size, std::size_t row_bytes) : _row_bytes(row_bytes) {
    const double scale = static_cast<double>(in_size) / out_size;
    const double filter_scale = std::max(scale, 1.0);
    const double support = SUPPORT * filter_scale;
    _taps = static_cast<int>(std::ceil(support)) * 2 + 1;
    _first.resize(static_cast<std::size_t>(out_size));
    _count.resize(static_cast<std::size_t>(out_size));
    _weights.assign(static_cast<std::size_t>(out_size) * static_cast<std::size_t>(_taps), 0);
    std::vector<double> w(static_cast<std::size_t>(_taps));
    // The kernel sinc(x) sinc(x/3) is taken at evenly spaced x for one output,
    // so sin(pi x / 3) advances by a rotation and sin(pi x) follows from it
    // (sin 3a = 3 sin a - 4 sin^3 a): one sin/cos pair per output, not two
    // sines per tap.
    const double step = std::numbers::pi / SUPPORT / filter_scale;
    const double step_sin = std::sin(step), step_cos = std::cos(step);
    for (int x = 0; x < out_size; ++x) {
        const double center = (x + 0.5) * scale;
        const int lo = std::max(static_cast<int>(center - support + 0.5), 0);
        const int hi = std::min(static_cast<int>(center + support + 0.5), in_size);
        const int n = std::min(hi - lo, _taps);
        double total = 0.0;
        double t = (lo - center + 0.5) / filter_scale;  // kernel argument of the first tap
        double angle_sin = std::sin(t * std::numbers::pi / SUPPORT),
               angle_cos = std::cos(t * std::numbers::pi / SUPPORT);
        for (int k = 0; k < n; ++k) {
            double value = 0.0;
            if (std::abs(t) < 1e-12) {
                value = 1.0;
            } else if (std::abs(t) < SUPPORT) {
                const double s3 = angle_sin;
                const double s1 = 3.0 * s3 - 4.0 * s3 * s3 * s3;
                value = SUPPORT * s1 * s3 / (std::numbers::pi * std::numbers::pi * t * t);
            }
            w[static_cast<std::size_t>(k)] = value;
            total += value;
            t += 1.0 / filter_scale;
            const double next_sin = angle_sin * step_cos + angle_cos * step_sin;
            angle_cos = angle_cos * step_cos - angle_sin * step_sin;
            angle_sin = next_sin;
        }
        std::int32_t* out = &_weights[static_cast<std::size_t>(x) * static_cast<std::size_t>(_taps)];
        std::int32_t fixed_total = 0;
        int largest = 0;
        for (int k = 0; k < n; ++k) {
            const double normalized = total != 0.0 ? w[static_cast<std::size_t>(k)] / total : (k == 0 ? 1.0 : 0.0);
            out[k] = static_cast<std::int32_t>(std::lround(normalized * (1 << PRECISION)));
            fixed_total += out[k];
            if (out[k] > out[largest]) largest = k;
        }
        out[largest] += (1 << PRECISION) - fixed_total;
        _first[static_cast<std::size_t>(x)] = lo;
        _count[static_cast<std::size_t>(x)] = n;
    }
}

int RowResampler::rows_needed(int out_row) const {
    const auto y = static_cast<std::size_t>(out_row);
    return _first[y] + _count[y];
}

// Whole rows at a time: with AVX2 in registers (vertical_row_avx2),
// otherwise one tap after another over contiguous bytes, which the
// compiler vectorises.
void RowResampler::produce_row(const std::uint8_t* in, int y, std::uint8_t* out) const {
    // The length in a local: stores through `out` may alias the member, which
    // kept the loops from being vectorised.
    const std::size_t n = _row_bytes;
    const auto yi = static_cast<std::size_t>(y);
    const std::int32_t* w = &_weights[yi * static_cast<std::size_t>(_taps)];
    const int count = _count[yi];
#ifdef OMBRIX_X86_FEATURES
    if (cpu_features().avx2) {
        vertical_row_avx2(in + n * static_cast<std::size_t>(_first[yi]), n, w, count, out);
        return;
    }
#endif
    thread_local std::vector<std::int32_t> acc;
    acc.assign(n, 0);
    std::int32_t* a = acc.data();
    for (int k = 0; k < count; ++k) {
        const std::uint8_t* src = in + n * static_cast<std::size_t>(_first[yi] + k);
        const std::int32_t weight = w[k];
        for (std::size_t i = 0; i < n; ++i) a[i] += src[i] * weight;
    }
    for (std::size_t i = 0; i < n; ++i) {
        std::int32_t v = (a[i] + (1 << (PRECISION - 1))) >> PRECISION;
        v = v < 0 ? 0 : v;
        v = v > 255 ? 255 : v;
        out[i] = static_cast<std::uint8_t>(v);
    }
}

void RowResampler::produce(const std::uint8_t* in, int first, int last, std::uint8_t* out) const {
    for (int y = first; y < last; ++y) produce_row(in, y, out + _row_bytes * static_cast<std::size_t>(y));
}

// One pixel's bands at a time, summed over its taps; three bands (RGB)
// have an unrolled copy, the usual case.
void RowResampler::produce_across(const std::uint8_t* in, std::uint8_t* out) const {
    const std::size_t bands = _row_bytes;
    const std::size_t outputs = _first.size();
    const auto taps = static_cast<std::size_t>(_taps);
    for (std::size_t x = 0; x < outputs; ++x) {
        const std::int32_t* w = &_weights[x * taps];
        const std::uint8_t* src = in + static_cast<std::size_t>(_first[x]) * bands;
        const int count = _count[x];
        std::uint8_t* dst = out + x * bands;
        if (bands == 3) {
            std::int32_t r = 0, g = 0, b = 0;
            for (int k = 0; k < count; ++k, src += 3) {
                r += src[0] * w[k];
                g += src[1] * w[k];
                b += src[2] * w[k];
            }
            dst[0] = clip8(r);
            dst[1] = clip8(g);
            dst[2] = clip8(b);
            continue;
        }
        for (std::size_t c = 0; c < bands; ++c) {
            std::int32_t sum = 0;
            for (int k = 0; k < count; ++k) sum += src[static_cast<std::size_t>(k) * bands + c] * w[k];
            dst[c] = clip8(sum);
        }
    }
}

namespace {

// Reduces `rows` rows of row_bytes each to out_rows; large jobs are split
// between two threads.
void vertical_pass(const std::uint8_t* in, std::size_t row_bytes, int rows, int out_rows,
                   std::vector<std::uint8_t>& out) {
    const RowResampler resampler(rows, out_rows, row_bytes);
    out.resize(row_bytes * static_cast<std::size_t>(out_rows));
    const double work = static_cast<double>(row_bytes) * out_rows * (static_cast<double>(rows) / out_rows) * 6;
    if (work < 4e6 || out_rows < 2) {
        resampler.produce(in, 0, out_rows, out.data());
    } else {
        const int half = out_rows / 2;
        std::thread helper([&] { resampler.produce(in, half, out_rows, out.data()); });
        resampler.produce(in, 0, half, out.data());
        helper.join();
    }
}

// Pixels of B bytes, width x height, as height x width. A column of a
// block is written as one run, and the block's rows stay in cache while
// they are read across.
template <std::size_t B>
void transpose_pixels(const std::uint8_t* in, int width, int height, std::uint8_t* out) {
    constexpr int BLOCK = 16;
    const std::size_t in_stride = static_cast<std::size_t>(width) * B;
    for (int y0 = 0; y0 < height; y0 += BLOCK) {
        const int y1 = std::min(y0 + BLOCK, height);
        for (int x = 0; x < width; ++x) {
            std::uint8_t* dst =
                out +
                (static_cast<std::size_t>(x) * static_cast<std::size_t>(height) + static_cast<std::size_t>(y0)) * B;
            const std::uint8_t* src = in + static_cast<std::size_t>(y0) * in_stride + static_cast<std::size_t>(x) * B;
            for (int y = y0; y < y1; ++y, dst += B, src += in_stride) std::memcpy(dst, src, B);
        }
    }
}

#ifdef OMBRIX_X86_FEATURES
// RGB pixels transposed four by four where the processor has SSSE3: each
// of four rows' four pixels is widened to 32 bits by a byte shuffle, the
// 4 x 4 block of those is transposed with unpacks, and each column's four
// pixels are narrowed again and stored as their 12 bytes, so nothing past
// them is written. Loads read 16 bytes from a row's pixel x, so the blocks
// stop while the row has two more pixels; the rest goes the plain way, in
// the same order of blocks of rows as transpose_pixels.
__attribute__((target("ssse3"))) void transpose_rgb_ssse3(const std::uint8_t* in, int width, int height,
                                                          std::uint8_t* out) {
    constexpr int BLOCK = 16;
    const __m128i widen = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i narrow = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const std::size_t in_stride = static_cast<std::size_t>(width) * 3;
    const auto h = static_cast<std::size_t>(height);
    const auto store12 = [](std::uint8_t* dst, __m128i v) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), v);
        const std::int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
        std::memcpy(dst + 8, &last, 4);
    };
    const auto one = [&](int x, int y) {
        std::memcpy(out + (static_cast<std::size_t>(x) * h + static_cast<std::size_t>(y)) * 3,
                    in + static_cast<std::size_t>(y) * in_stride + static_cast<std::size_t>(x) * 3, 3);
    };
    for (int y0 = 0; y0 < height; y0 += BLOCK) {
        const int y1 = std::min(y0 + BLOCK, height);
        int x = 0;
        for (; x + 6 <= width; x += 4) {
            int y = y0;
            for (; y + 4 <= y1; y += 4) {
                const std::uint8_t* src =
                    in + static_cast<std::size_t>(y) * in_stride + static_cast<std::size_t>(x) * 3;
                const __m128i r0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)), widen);
                const __m128i r1 =
                    _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + in_stride)), widen);
                const __m128i r2 =
                    _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * in_stride)), widen);
                const __m128i r3 =
                    _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * in_stride)), widen);
                const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpacklo_epi32(r2, r3);
                const __m128i t2 = _mm_unpackhi_epi32(r0, r1), t3 = _mm_unpackhi_epi32(r2, r3);
                std::uint8_t* dst = out + (static_cast<std::size_t>(x) * h + static_cast<std::size_t>(y)) * 3;
                store12(dst, _mm_shuffle_epi8(_mm_unpacklo_epi64(t0, t1), narrow));
                store12(dst + h * 3, _mm_shuffle_epi8(_mm_unpackhi_epi64(t0, t1), narrow));
                store12(dst + 2 * h * 3, _mm_shuffle_epi8(_mm_unpacklo_epi64(t2, t3), narrow));
                store12(dst + 3 * h * 3, _mm_shuffle_epi8(_mm_unpackhi_epi64(t2, t3), narrow));
            }
            for (; y < y1; ++y)
                for (int dx = 0; dx < 4; ++dx) one(x + dx, y);
        }
        for (; x < width; ++x)
            for (int y = y0; y < y1; ++y) one(x, y);
    }
}
#endif

void transpose(const std::vector<std::uint8_t>& in, int width, int height, int bands, std::vector<std::uint8_t>& out) {
    out.resize(in.size());
    switch (bands) {
        case 1: return transpose_pixels<1>(in.data(), width, height, out.data());
        case 2: return transpose_pixels<2>(in.data(), width, height, out.data());
        case 3:
#ifdef OMBRIX_X86_FEATURES
            if (cpu_features().ssse3) return transpose_rgb_ssse3(in.data(), width, height, out.data());
#endif
            return transpose_pixels<3>(in.data(), width, height, out.data());
        case 4: return transpose_pixels<4>(in.data(), width, height, out.data());
        default: break;
    }
    const auto b = static_cast<std::size_t>(bands);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::memcpy(
                &out[(static_cast<std::size_t>(x) * static_cast<std::size_t>(height) + static_cast<std::size_t>(y)) *
                     b],
                &in[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * b],
                b);
}

}  // namespace

Image resize_width_lanczos3(const Image& in, int out_width) {
    // The columns are resampled as the rows of the transposed image. The
    // intermediates stay with the thread: fresh multi-megabyte blocks cost a
    // page fault per 4 KiB on every call, more than the arithmetic.
    thread_local std::vector<std::uint8_t> columns;
    thread_local std::vector<std::uint8_t> reduced;
    const auto bands = static_cast<std::size_t>(in.bands);
    Image out{out_width, in.height, in.bands, {}};
    if (out_width == in.width) {
        out.pixels = in.pixels;
        return out;
    }
    transpose(in.pixels, in.width, in.height, in.bands, columns);
    vertical_pass(columns.data(), static_cast<std::size_t>(in.height) * bands, in.width, out_width, reduced);
    transpose(reduced, in.height, out_width, in.bands, out.pixels);
    return out;
}

Image resize_lanczos3(const Image& in, int out_width, int out_height) {
    if (out_height == in.height) return resize_width_lanczos3(in, out_width);
    thread_local Image rows;
    rows.width = in.width;
    rows.height = out_height;
    rows.bands = in.bands;
    vertical_pass(in.pixels.data(), static_cast<std::size_t>(in.width) * static_cast<std::size_t>(in.bands), in.height,
                  out_height, rows.pixels);
    return resize_width_lanczos3(rows, out_width);
}

}  // namespace ombrix
