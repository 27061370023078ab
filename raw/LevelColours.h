#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ColourTable.h"
#include "DisplayWindow.h"

// A colour table seen through a display window, worked out once for every
// value a frame or a difference of two frames can hold (-65535 .. 65535), so
// that a render costs one look-up a pixel. The value v is painted Below()
// under the window's lo, Above() over its hi, and else Entry(Grey(v)): lo
// itself takes entry 0 and hi entry 255.
class LevelColours {
public:
    static constexpr int32_t kLowest = -65535;
    static constexpr int32_t kHighest = 65535;

    // Works the colours out; false, the colours as they were, when memory
    // runs out.
    bool Set(const ColourTable& table, const DisplayWindow& window);
    // The colour of v, which must lie in kLowest .. kHighest; black before
    // the first Set.
    ColourTable::Rgb Colour(int32_t v) const;

    // Three bytes (red, green, blue) per level into `rgb`, resized to 3 * n.
    // False, `rgb` untouched, before the first Set or when memory runs out.
    bool Render(const uint16_t* levels, size_t n, std::vector<uint8_t>& rgb) const;
    // The same into rgb[0 .. 3n - 1], which the caller holds; false, `rgb`
    // untouched, before the first Set.
    bool RenderInto(const uint16_t* levels, size_t n, uint8_t* rgb) const;
    // The same of the differences a[i] - b[i], painted in `bands` bands of
    // PixelBands at once (1 or 0: on the calling thread alone); the bytes
    // are the same for every count.
    bool RenderDifference(const uint16_t* a, const uint16_t* b, size_t n, std::vector<uint8_t>& rgb,
                          unsigned bands = 1) const;

private:
    // A colour for each value from kLowest up, red in the lowest byte.
    std::vector<uint32_t> table_;
};
