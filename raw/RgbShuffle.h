#pragma once

#include <cstdint>
#include <vector>

// The nearest-neighbour gather of three-byte pixels, four destination pixels
// at a time by SSSE3's byte shuffle: for a block whose source bytes lie within
// 32 of each other (any zoom above about 0.3), two 16-byte loads, each
// shuffled into place by its mask, and one 16-byte store whose last four
// bytes the next block overwrites. Private to the zoomed copies of the
// widgets, which move the rest of a row one pixel at a time.
struct RgbShufflePlan {
    struct alignas(16) Mask {
        uint8_t bytes[16];
    };
    int blocks = 0;             // the row's leading blocks of four pixels that qualify
    std::vector<uint32_t> from; // each block's first source byte
    std::vector<Mask> low, high;
};

// Plans the blocks of a row of `n` destination pixels, pixel i taken from
// byte offsets[i] of a source row of `rowBytes` bytes. Leaves blocks at 0 on
// a processor without SSSE3, off x86-64, and when the plan's memory cannot be
// had: the caller then moves every pixel itself.
void PlanRgbShuffles(const uint32_t* offsets, int n, int rowBytes, RgbShufflePlan& plan);

// Writes the first 4 * plan.blocks pixels of `dst` from the source row `src`,
// and up to four bytes beyond them.
void ShuffleRgbBlocks(const uint8_t* src, const RgbShufflePlan& plan, uint8_t* dst);
