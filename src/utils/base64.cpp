#include "utils/base64.h"

namespace ombrix {

std::string base64_encode(std::string_view bytes) {
    static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out((bytes.size() + 2) / 3 * 4, '=');
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    std::size_t o = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
        out[o++] = ALPHABET[(n >> 18) & 63];
        out[o++] = ALPHABET[(n >> 12) & 63];
        out[o++] = ALPHABET[(n >> 6) & 63];
        out[o++] = ALPHABET[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t n = std::uint32_t{in[i]} << 16;
        if (rest == 2) n |= std::uint32_t{in[i + 1]} << 8;
        out[o++] = ALPHABET[(n >> 18) & 63];
        out[o++] = ALPHABET[(n >> 12) & 63];
        if (rest == 2) out[o] = ALPHABET[(n >> 6) & 63];
    }
    return out;
}

}  // namespace ombrix
