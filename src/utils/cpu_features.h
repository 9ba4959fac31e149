#pragma once

// The processor's vector extensions, for code that picks a faster copy of a
// loop at run time, with their intrinsics. Only where GCC or Clang build for
// x86-64 (OMBRIX_X86_FEATURES is defined there); read once.

#if defined(__GNUC__) && defined(__x86_64__)
#define OMBRIX_X86_FEATURES 1
#include <immintrin.h>

namespace ombrix {

struct CpuFeatures {
    bool ssse3 = false;
    bool avx2 = false;
};

inline const CpuFeatures& cpu_features() {
    static const CpuFeatures features = [] {
        CpuFeatures found;
        __builtin_cpu_init();
        found.ssse3 = __builtin_cpu_supports("ssse3") != 0;
        found.avx2 = __builtin_cpu_supports("avx2") != 0;
        return found;
    }();
    return features;
}

}  // namespace ombrix

#endif
