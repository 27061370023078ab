#pragma once

#include <cstddef>
#include <cstdint>

class DentalRAWReader;

// A read-only view of an image's levels: width x height pixels, row-major,
// top row first. It does not own them; whoever made it keeps them alive.
struct PixelSpan {
    const uint16_t* levels = nullptr;
    int32_t width = 0;
    int32_t height = 0;

    // The whole rows of what `reader` holds: Width() x Height() levels (a
    // part row at the end of the store is left out). Empty unless loaded;
    // valid until the reader's next Load, Reload or Unload.
    static PixelSpan Of(const DentalRAWReader& reader);

    // No pixel to read: no levels, or no width or height.
    bool empty() const { return levels == nullptr || width <= 0 || height <= 0; }
    // The level at (column, row), which must lie inside.
    uint16_t At(int32_t column, int32_t row) const {
        return levels[static_cast<size_t>(row) * static_cast<size_t>(width) +
                      static_cast<size_t>(column)];
    }
};
