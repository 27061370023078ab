/*
 * Turns a colour table and a display window into one packed 32-bit colour for every value from
 * kLowest to kHighest, held in table_, so each render paints a pixel with a single look-up. Set
 * must succeed once before Colour or any render gives real colours; until then they give black or
 * false. RenderDifference splits its pixels into PixelBands bands, and each band writes only its
 * own bytes.
 */
#include "LevelColours.h"

#include <algorithm>
#include <new>

#include "PixelBands.h"
#include "RenderKernels.h"

namespace {

// `out` resized to n values that are all about to be written, in a fresh
// block when it must grow, so that a failed allocation leaves it as it was.
template <class T> bool SizeForOverwrite(std::vector<T>& out, size_t n) {
    // A fresh block is swapped in only after it has been allocated, so a throw from the allocation
    // leaves `out` holding its old contents.
    try {
        if (out.capacity() < n) {
            std::vector<T> fresh(n);
            out.swap(fresh);
        } else {
            out.resize(n);
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// 131071 values, one for each of -65535 .. 65535.
constexpr size_t kValues = static_cast<size_t>(LevelColours::kHighest - LevelColours::kLowest) + 1;

} // namespace

bool LevelColours::Set(const ColourTable& table, const DisplayWindow& window) {
    // The table is allocated on the first Set only; later calls overwrite all kValues entries in
    // place.
    if (table_.empty() && !SizeForOverwrite(table_, kValues))
        return false;
    uint32_t entries[256];
    for (int i = 0; i < 256; ++i) {
        const ColourTable::Rgb& rgb = table.Entry(static_cast<uint8_t>(i));
        // Packs red into the low byte, then green and blue, matching the unpacking in Colour.
        entries[i] = rgb.r | static_cast<uint32_t>(rgb.g) << 8 | static_cast<uint32_t>(rgb.b) << 16;
    }
    const ColourTable::Rgb& below = table.Below();
    const ColourTable::Rgb& above = table.Above();
    const uint32_t under =
        below.r | static_cast<uint32_t>(below.g) << 8 | static_cast<uint32_t>(below.b) << 16;
    const uint32_t over =
        above.r | static_cast<uint32_t>(above.g) << 8 | static_cast<uint32_t>(above.b) << 16;
    // Only the values lo .. hi need a grey each; those outside the window
    // take `under` or `over` whole, so that a window of 2000 levels works
    // out 2001 greys, not 131071 (a drag sets the table at every motion).
    const int64_t lo = std::clamp<int64_t>(window.Lo(), kLowest, int64_t{kHighest} + 1);
    const int64_t hi = std::clamp<int64_t>(window.Hi(), int64_t{kLowest} - 1, kHighest);
    // Offsetting the pointer by kLowest lets a signed value index its own colour: colour[-65535]
    // is table_[0].
    uint32_t* colour = table_.data() - kLowest;
    std::fill(colour + kLowest, colour + lo, under);
    std::fill(colour + hi + 1, colour + kHighest + 1, over);
    constexpr int64_t kRun = 4096;
    // Greys are fetched in runs of 4096 so that the scratch buffer on the stack stays small.
    uint8_t greys[kRun];
    for (int64_t first = lo; first <= hi; first += kRun) {
        const int64_t count = hi + 1 - first < kRun ? hi + 1 - first : kRun;
        window.Greys(first, static_cast<size_t>(count), greys);
        for (int64_t i = 0; i < count; ++i)
            colour[first + i] = entries[greys[i]];
    }
    return true;
}

ColourTable::Rgb LevelColours::Colour(int32_t v) const {
    if (table_.empty())
        return ColourTable::Rgb{};
    const uint32_t c = table_[static_cast<size_t>(v - kLowest)];
    return ColourTable::Rgb{static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8),
                            static_cast<uint8_t>(c >> 16)};
}

bool LevelColours::Render(const uint16_t* levels, size_t n, std::vector<uint8_t>& rgb) const {
    if (table_.empty() || !SizeForOverwrite(rgb, 3 * n))
        return false;
    render_kernels::ThroughColourTable(levels, n, table_.data() - kLowest, rgb.data());
    return true;
}

bool LevelColours::RenderInto(const uint16_t* levels, size_t n, uint8_t* rgb) const {
    if (table_.empty())
        return false;
    render_kernels::ThroughColourTable(levels, n, table_.data() - kLowest, rgb);
    return true;
}

bool LevelColours::RenderDifference(const uint16_t* a, const uint16_t* b, size_t n,
                                    std::vector<uint8_t>& rgb, unsigned bands) const {
    if (table_.empty() || !SizeForOverwrite(rgb, 3 * n))
        return false;
    const uint32_t* colour = table_.data() - kLowest;
    uint8_t* out = rgb.data();
    // A band count of 0 is treated as 1, so every pixel is still painted.
    const unsigned parts = bands > 0 ? bands : 1;
    PixelBands::Run(parts, [&](unsigned k) {
        const size_t first = PixelBands::First(n, parts, k);
        const size_t end = PixelBands::First(n, parts, k + 1);
        render_kernels::DifferenceThroughColourTable(a + first, b + first, end - first, colour,
                                                     out + 3 * first);
    });
    return true;
}
