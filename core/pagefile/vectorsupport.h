#pragma once
// The vector instructions the byte scanners use where the processor has them: ZANTRY_AVX2 is
// defined where they can be built, and hasAvx2() tells whether this processor runs them.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZANTRY_AVX2 1

namespace pagefile::detail {

inline bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

} // namespace pagefile::detail
#endif
