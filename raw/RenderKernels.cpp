#include "RenderKernels.h"

#include <cstring>

#include "RenderVectors.h"
#include "SimdClones.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

// The 16-bit window loop is cloned (SimdClones.h); the 8-bit renders choose
// among their kernels themselves (see Render).

namespace render_kernels {

namespace {

// g = p * scale truncated, 255 from 256 up. The product stays below 2^31
// because scale is at most 256, so the conversion is always defined.
inline uint8_t ScaleLevel(uint16_t p, float scale) {
    int32_t g = static_cast<int32_t>(static_cast<float>(p) * scale);
    return static_cast<uint8_t>(g < 255 ? g : 255);
}

// Plain loops for processors without AVX2 and for other architectures; the
// mask keeps them free of branches, so GCC vectorises them with whatever the
// baseline instruction set offers.
void ScaleToByte(const uint16_t* __restrict in, size_t n, float scale, uint8_t* __restrict out) {
    for (size_t i = 0; i < n; ++i)
        out[i] = ScaleLevel(in[i], scale);
}

void WindowToByte(const uint16_t* __restrict in, size_t n, Window w, float scale,
                  uint8_t* __restrict out) {
    for (size_t i = 0; i < n; ++i)
        out[i] = ScaleLevel(w.Level(in[i]), scale);
}

template <bool kWindowed>
void RenderScalar(const uint16_t* in, size_t n, Window w, float scale, uint8_t* out) {
    if (kWindowed)
        WindowToByte(in, n, w, scale, out);
    else
        ScaleToByte(in, n, scale, out);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define DRV_X86_KERNELS 1

// The render is bound by memory traffic (two bytes read and one written per
// pixel) and, on wide cores, by the conversions. The kernels widen each level
// v to 32 bits beside the high half 0x4B00, which makes the float 2^23 + v
// without a conversion; one fused multiply-add, (2^23 + v) * s - 2^23 * s,
// then gives v * s rounded once, the very product of the plain code (2^23 * s
// is exact, a power of two times s). Truncation is the one conversion left.
// The integers saturate to 255 through the two narrowing packs (32 to 16
// bits signed, 16 to 8 bits unsigned; nothing is negative), and the packs
// undo the in-lane order of the widening; one permutation of 64-bit words
// puts the bytes back in pixel order. Every load takes one whole aligned
// cache line (or half line): a vector's block usually starts 16 bytes into a
// line, and loads that straddle lines, two per store, cost more than the one
// straddling store. The levels before the first aligned one and those after
// the last whole group go through the plain per-pixel code.
constexpr int32_t kMagicBits = 0x4B000000; // the float 2^23
constexpr int16_t kMagicHigh = 0x4B00;     // its upper 16 bits
constexpr float kMagic = 8388608.0f;       // 2^23

// GCC 12's own AVX-512 header seeds its "undefined" vectors from themselves,
// which -Wmaybe-uninitialized reports wherever those intrinsics are inlined
// (GCC bug 105593, fixed in GCC 13).
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// 32 levels to their 16-bit results, in pixel order.
template <bool kWindowed>
__attribute__((target("avx512f,avx512bw"), always_inline)) inline __m512i
Levels512(__m512i x, __m512i high, __m512 s, __m512 offset, __m512i black) {
    __m512 lo = _mm512_castsi512_ps(_mm512_unpacklo_epi16(x, high));
    __m512 hi = _mm512_castsi512_ps(_mm512_unpackhi_epi16(x, high));
    if (kWindowed) {
        // Blackening rides on the product: a masked-off lane gives +0.
        __mmask16 inLo = _mm512_cmpge_epu32_mask(_mm512_castps_si512(lo), black);
        __mmask16 inHi = _mm512_cmpge_epu32_mask(_mm512_castps_si512(hi), black);
        lo = _mm512_maskz_fmadd_ps(inLo, lo, s, offset);
        hi = _mm512_maskz_fmadd_ps(inHi, hi, s, offset);
    } else {
        lo = _mm512_fmadd_ps(lo, s, offset);
        hi = _mm512_fmadd_ps(hi, s, offset);
    }
    return _mm512_packs_epi32(_mm512_cvttps_epi32(lo), _mm512_cvttps_epi32(hi));
}

template <bool kWindowed>
__attribute__((target("avx512f,avx512bw"))) void RenderAvx512(const uint16_t* in, size_t n,
                                                              Window w, float scale, uint8_t* out) {
    size_t i = 0;
    for (; i < n && (reinterpret_cast<uintptr_t>(in + i) & 63) != 0; ++i)
        out[i] = ScaleLevel(kWindowed ? w.Level(in[i]) : in[i], scale);
    const __m512 s = _mm512_set1_ps(scale);
    const __m512 offset = _mm512_set1_ps(-kMagic * scale);
    const __m512i high = _mm512_set1_epi16(kMagicHigh);
    const __m512i black = _mm512_set1_epi32(kMagicBits | w.black);
    // Packing the 16-bit results of pixels 0 .. 31 (A) and 32 .. 63 (B)
    // leaves the 64-bit words A0 B0 A1 B1 A2 B2 A3 B3.
    const __m512i order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
    for (; i + 64 <= n; i += 64) {
        __m512i a = Levels512<kWindowed>(_mm512_load_si512(in + i), high, s, offset, black);
        __m512i b = Levels512<kWindowed>(_mm512_load_si512(in + i + 32), high, s, offset, black);
        _mm512_storeu_si512(out + i, _mm512_permutexvar_epi64(order, _mm512_packus_epi16(a, b)));
    }
    RenderScalar<kWindowed>(in + i, n - i, w, scale, out + i);
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// 16 levels to their 16-bit results, in pixel order. Blackening clears the
// level itself, one group of 16 at a time: level 0 gives 2^23, and a product
// of 0.
template <bool kWindowed>
__attribute__((target("avx2,fma"), always_inline)) inline __m256i
Levels256(__m256i x, __m256i high, __m256 s, __m256 offset, __m256i black) {
    if (kWindowed)
        x = _mm256_and_si256(x, _mm256_cmpeq_epi16(_mm256_max_epu16(x, black), x));
    __m256 lo = _mm256_castsi256_ps(_mm256_unpacklo_epi16(x, high));
    __m256 hi = _mm256_castsi256_ps(_mm256_unpackhi_epi16(x, high));
    return _mm256_packs_epi32(_mm256_cvttps_epi32(_mm256_fmadd_ps(lo, s, offset)),
                              _mm256_cvttps_epi32(_mm256_fmadd_ps(hi, s, offset)));
}

template <bool kWindowed>
__attribute__((target("avx2,fma"))) void RenderAvx2(const uint16_t* in, size_t n, Window w,
                                                    float scale, uint8_t* out) {
    size_t i = 0;
    for (; i < n && (reinterpret_cast<uintptr_t>(in + i) & 31) != 0; ++i)
        out[i] = ScaleLevel(kWindowed ? w.Level(in[i]) : in[i], scale);
    const __m256 s = _mm256_set1_ps(scale);
    const __m256 offset = _mm256_set1_ps(-kMagic * scale);
    const __m256i high = _mm256_set1_epi16(kMagicHigh);
    const __m256i black = _mm256_set1_epi16(static_cast<int16_t>(w.black));
    for (; i + 32 <= n; i += 32) {
        const __m256i* group = reinterpret_cast<const __m256i*>(in + i);
        __m256i a = Levels256<kWindowed>(_mm256_load_si256(group), high, s, offset, black);
        __m256i b = Levels256<kWindowed>(_mm256_load_si256(group + 1), high, s, offset, black);
        // A0 B0 A1 B1 in 64-bit words after the pack.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8));
    }
    RenderScalar<kWindowed>(in + i, n - i, w, scale, out + i);
}
#endif

} // namespace

RenderVectors renderLimit = RenderVectors::kAvx512;

namespace {

RenderVectors WidestRenderVectors() {
    RenderVectors best = RenderVectors::kNone;
#ifdef DRV_X86_KERNELS
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
        best = RenderVectors::kAvx512;
    else if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        best = RenderVectors::kAvx2;
#endif
    return best < renderLimit ? best : renderLimit;
}

} // namespace

template <bool kWindowed>
void Render(const uint16_t* in, size_t n, Window w, float scale, uint8_t* out) {
    switch (WidestRenderVectors()) {
#ifdef DRV_X86_KERNELS
    case RenderVectors::kAvx512:
        RenderAvx512<kWindowed>(in, n, w, scale, out);
        return;
    case RenderVectors::kAvx2:
        RenderAvx2<kWindowed>(in, n, w, scale, out);
        return;
#endif
    default:
        RenderScalar<kWindowed>(in, n, w, scale, out);
        return;
    }
}

// Inside the window the distance from lo is stretched by scale = 65535 / wide
// and truncated, capped at 65535 (a wide smaller than hi - lo would overshoot).
// The cap is applied to the float so the conversion never sees a value that
// does not fit.
DRV_WIDE_VECTORS
void WindowToLevel(const uint16_t* __restrict in, size_t n, uint16_t lo, uint16_t hi, float scale,
                   uint16_t* __restrict out) {
    const int32_t low = lo;
    const int32_t high = hi;
    for (size_t i = 0; i < n; ++i) {
        int32_t p = in[i];
        float x = static_cast<float>(p - low) * scale;
        x = x < 65535.0f ? x : 65535.0f;
        int32_t v = p < low ? 0 : static_cast<int32_t>(x);
        v = p > high ? 65535 : v;
        out[i] = static_cast<uint16_t>(v);
    }
}

namespace {

void GreysScalar(const uint16_t* __restrict in, size_t n, const uint8_t* __restrict table,
                 uint8_t* __restrict out) {
    for (size_t i = 0; i < n; ++i)
        out[i] = table[in[i]];
}

} // namespace

// Eight greys at a time, their levels read as two 8-byte words and the greys
// written as one: a third faster than a byte at a time (1.8 against 2.6 ms
// for a 2000 x 1504 frame), the loop being bound by its loads and stores.
void ThroughTable(const uint16_t* __restrict in, size_t n, const uint8_t* __restrict table,
                  uint8_t* __restrict out) {
    size_t i = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    for (; i + 8 <= n; i += 8) {
        uint64_t first = 0, second = 0;
        std::memcpy(&first, in + i, 8);
        std::memcpy(&second, in + i + 4, 8);
        uint64_t greys = 0;
        for (int k = 0; k < 4; ++k) {
            greys |= static_cast<uint64_t>(table[(first >> (16 * k)) & 0xFFFF]) << (8 * k);
            greys |= static_cast<uint64_t>(table[(second >> (16 * k)) & 0xFFFF]) << (8 * k + 32);
        }
        std::memcpy(out + i, &greys, 8);
    }
#endif
    GreysScalar(in + i, n - i, table, out + i);
}

namespace {

inline void PutColour(uint32_t c, uint8_t* rgb) {
    rgb[0] = static_cast<uint8_t>(c);
    rgb[1] = static_cast<uint8_t>(c >> 8);
    rgb[2] = static_cast<uint8_t>(c >> 16);
}

void ColoursScalar(const uint16_t* __restrict in, size_t n, const uint32_t* __restrict table,
                   uint8_t* __restrict rgb) {
    for (size_t i = 0; i < n; ++i)
        PutColour(table[in[i]], rgb + 3 * i);
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define DRV_PACKED_COLOURS 1
// Four colours at a time, written as one 8-byte and one 4-byte store of the
// 12 bytes they make; the table is small enough to stay in the caches (a
// 12-bit frame touches 16 KiB of it), so the loop is bound by its loads and
// stores. Gathers are no faster here: on processors with the gather data
// sampling fix (Intel's "Downfall" microcode) an 8-lane gather costs more than
// eight loads, and a 2000 x 1504 frame took 5 to 8 ms through them, against
// 2.5 ms this way, beside 2.7 ms for the grey render and its expansion.
void ColoursPacked(const uint16_t* __restrict in, size_t n, const uint32_t* __restrict table,
                   uint8_t* __restrict rgb) {
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const uint64_t a = table[in[i]], b = table[in[i + 1]];
        const uint64_t c = table[in[i + 2]], d = table[in[i + 3]];
        const uint64_t first = a | b << 24 | c << 48;
        const uint32_t last = static_cast<uint32_t>(c >> 16 | d << 8);
        std::memcpy(rgb + 3 * i, &first, 8);
        std::memcpy(rgb + 3 * i + 8, &last, 4);
    }
    ColoursScalar(in + i, n - i, table, rgb + 3 * i);
}
#endif

void DifferenceColoursScalar(const uint16_t* __restrict a, const uint16_t* __restrict b, size_t n,
                             const uint32_t* __restrict table, uint8_t* __restrict rgb) {
    for (size_t i = 0; i < n; ++i)
        PutColour(table[static_cast<int32_t>(a[i]) - static_cast<int32_t>(b[i])], rgb + 3 * i);
}

#ifdef DRV_PACKED_COLOURS
// ColoursPacked's stores, of the colours of four differences: 3.7 ms for a
// 2000 x 1504 frame on one thread against 5.8 ms through 8-lane gathers,
// which also wrote 4 bytes past each group, so that bands of one frame could
// not be painted at once.
void DifferenceColoursPacked(const uint16_t* __restrict a, const uint16_t* __restrict b, size_t n,
                             const uint32_t* __restrict table, uint8_t* __restrict rgb) {
    const auto colour = [&](size_t i) -> uint64_t {
        return table[static_cast<int32_t>(a[i]) - static_cast<int32_t>(b[i])];
    };
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const uint64_t p = colour(i), q = colour(i + 1), r = colour(i + 2), s = colour(i + 3);
        const uint64_t first = p | q << 24 | r << 48;
        const uint32_t last = static_cast<uint32_t>(r >> 16 | s << 8);
        std::memcpy(rgb + 3 * i, &first, 8);
        std::memcpy(rgb + 3 * i + 8, &last, 4);
    }
    DifferenceColoursScalar(a + i, b + i, n - i, table, rgb + 3 * i);
}
#endif

} // namespace

// Little-endian byte order puts each colour's red first (ColoursPacked);
// elsewhere one pixel at a time.
void ThroughColourTable(const uint16_t* in, size_t n, const uint32_t* table, uint8_t* rgb) {
#ifdef DRV_PACKED_COLOURS
    ColoursPacked(in, n, table, rgb);
#else
    ColoursScalar(in, n, table, rgb);
#endif
}

void DifferenceThroughColourTable(const uint16_t* a, const uint16_t* b, size_t n,
                                  const uint32_t* table, uint8_t* rgb) {
#ifdef DRV_PACKED_COLOURS
    DifferenceColoursPacked(a, b, n, table, rgb);
#else
    DifferenceColoursScalar(a, b, n, table, rgb);
#endif
}

// One full table, without the branch of a small one for the small
// differences: the counters a frame touches are as many either way (a pair
// of 12-bit radiographs differ by -3669 .. 3645, 29 KB of them), and the
// branch cost more than it saved (3.4 ms for a 2000 x 1504 pair, against
// 4.2 ms with counters of -2048 .. 2047 apart).
void CountDifferences(const uint16_t* __restrict a, const uint16_t* __restrict b, size_t n,
                      uint32_t* __restrict counts) {
    for (size_t i = 0; i < n; ++i)
        ++counts[static_cast<int32_t>(a[i]) - static_cast<int32_t>(b[i])];
}

template void Render<false>(const uint16_t*, size_t, Window, float, uint8_t*);
template void Render<true>(const uint16_t*, size_t, Window, float, uint8_t*);

} // namespace render_kernels

void LimitRenderVectors(RenderVectors widest) {
    render_kernels::renderLimit = widest;
}

// Three equal bytes per grey byte. The loop runs over millions of pixels on
// every render; with AVX2 the compiler turns it into byte shuffles, some five
// times faster than the baseline x86-64 code, which other machines still get.
DRV_AVX2_CLONES
void ExpandGreyToRgb(const uint8_t* __restrict grey, size_t n, unsigned char* __restrict rgb) {
    for (size_t i = 0; i < n; ++i) {
        rgb[3 * i] = grey[i];
        rgb[3 * i + 1] = grey[i];
        rgb[3 * i + 2] = grey[i];
    }
}
