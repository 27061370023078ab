/*
 * Plans and runs the SSSE3 gather of three-byte pixels. PlanRgbShuffles works out once, for each
 * leading block of four destination pixels, the block's first source byte and two shuffle masks.
 * ShuffleRgbBlocks then replays that plan on every source row that shares the offsets, so the plan
 * must be built before any shuffle, and plan.blocks is the only count the shuffle trusts.
 */
#include "RgbShuffle.h"

#include <cstring>
#include <new>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define DRV_SHUFFLE_BLOCKS 1
#endif

void PlanRgbShuffles(const uint32_t* offsets, int n, int rowBytes, RgbShufflePlan& plan) {
    // Cleared first, so every early return leaves a plan that shuffles nothing.
    plan.blocks = 0;
#if DRV_SHUFFLE_BLOCKS
    if (!__builtin_cpu_supports("ssse3"))
        return;
    // Only whole groups of four; the caller moves the remaining pixels.
    const int all = n / 4;
    // Reserving up front keeps push_back from allocating in the loop, and a failed reservation
    // leaves blocks at 0.
    try {
        plan.from.reserve(static_cast<size_t>(all));
        plan.low.reserve(static_cast<size_t>(all));
        plan.high.reserve(static_cast<size_t>(all));
    } catch (const std::bad_alloc&) {
        return;
    }
    // At zoom 1 the offsets step by 3, so o[3] + 3 - base is 12, well inside the 32-byte window.
    // The loop breaks rather than skipping a block, because blocks counts only leading blocks.
    for (int b = 0; b < all; ++b) {
        const uint32_t* o = offsets + 4 * b;
        const uint32_t base = o[0];
        // Both loads stay inside the source row, the store inside the
        // destination row.
        if (o[3] + 3 - base > 32 || base + 32 > static_cast<uint32_t>(rowBytes) ||
            12 * b + 16 > 3 * n)
            break;
        RgbShufflePlan::Mask lo, hi;
        // 0x80 makes a shuffle lane zero, so each output byte comes from exactly one load and the
        // OR joins them.
        std::memset(lo.bytes, 0x80, sizeof lo.bytes);
        std::memset(hi.bytes, 0x80, sizeof hi.bytes);
        for (int k = 0; k < 4; ++k)
            for (int c = 0; c < 3; ++c) {
                const uint32_t at = o[k] + c - base;
                // For o[k] = base + 15 and c = 2, at is 17, so the byte is taken from the second
                // load at index 1.
                if (at < 16)
                    lo.bytes[3 * k + c] = static_cast<uint8_t>(at);
                else
                    hi.bytes[3 * k + c] = static_cast<uint8_t>(at - 16);
            }
        plan.from.push_back(base);
        plan.low.push_back(lo);
        plan.high.push_back(hi);
        plan.blocks = b + 1;
    }
#else
    (void)offsets;
    (void)n;
    (void)rowBytes;
#endif
}

#if DRV_SHUFFLE_BLOCKS
__attribute__((target("ssse3")))
#endif
void ShuffleRgbBlocks(const uint8_t* src, const RgbShufflePlan& plan, uint8_t* dst) {
#if DRV_SHUFFLE_BLOCKS
    // Held in locals: the byte stores could alias the plan's fields.
    const int blocks = plan.blocks;
    const uint32_t* from = plan.from.data();
    const RgbShufflePlan::Mask* low = plan.low.data();
    const RgbShufflePlan::Mask* high = plan.high.data();
    for (int b = 0; b < blocks; ++b) {
        const uint8_t* at = src + from[b];
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
        // An aligned load is allowed here because Mask is alignas(16).
        const __m128i lowMask = _mm_load_si128(reinterpret_cast<const __m128i*>(low[b].bytes));
        const __m128i highMask = _mm_load_si128(reinterpret_cast<const __m128i*>(high[b].bytes));
        const __m128i px =
            _mm_or_si128(_mm_shuffle_epi8(lo, lowMask), _mm_shuffle_epi8(hi, highMask));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 12 * b), px);
    }
#else
    (void)src;
    (void)plan;
    (void)dst;
#endif
}
