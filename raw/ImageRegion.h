#pragma once

#include <cstdint>

// A rectangle of whole pixels in image coordinates: its top-left pixel at
// column x, row y (0-based from the image's top-left corner), `width`
// columns by `height` rows.
struct ImageRegion {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    // The part of the region inside an image of imageWidth x imageHeight
    // pixels, in `clipped`. False with `clipped` untouched when they share no
    // pixel, which includes a region or an image without width or height.
    bool ClipTo(int32_t imageWidth, int32_t imageHeight, ImageRegion& clipped) const;

    bool operator==(const ImageRegion& other) const;
    bool operator!=(const ImageRegion& other) const { return !(*this == other); }
};
