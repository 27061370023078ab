#pragma once

#include <cstdint>
#include <vector>

#include "PixelSpan.h"

// A small image of 16-bit levels made in a test, and the span the measuring
// code reads it through.
struct LevelImage {
    std::vector<uint16_t> levels;
    int32_t width = 0;
    int32_t height = 0;

    PixelSpan span() const { return PixelSpan{levels.data(), width, height}; }

    // The width x height image whose level at (x, y) is level(x, y).
    template <typename F> static LevelImage Of(int32_t width, int32_t height, F level) {
        LevelImage im{{}, width, height};
        im.levels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                im.levels.push_back(static_cast<uint16_t>(level(x, y)));
        return im;
    }
};
