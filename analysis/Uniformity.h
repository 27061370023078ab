#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ImageRegion.h"
#include "PixelSpan.h"

// The uniformity of a flat field as AAPM TG-150 describes it: a border left
// out, the rest tiled in squares from its top-left corner (tiles that would
// cross the right or bottom edge left out), and per tile its signal, noise
// and SNR. Tile and border are in pixels, since intraoral sensors are too
// small for the protocol's 10 mm.
namespace Uniformity {

// One tile: its mean (signal), sample SD with divisor n - 1 (noise) and
// mean / SD (SNR, absent when the SD is 0). Of the 2 x 2 tile {1, 2, 3, 4}:
// 2.5, 1.2910 (sqrt(5 / 3)), 1.9365.
struct Tile {
    int32_t x = 0; // its top-left pixel in the image
    int32_t y = 0;
    double signal = 0;
    double noise = 0;
    std::optional<double> snr;
};

// The three figures of one quantity over the tiles, each absent when it
// cannot be formed. For the tile signals {10, 20, 30, 40} in a 2 x 2 grid:
// mean 25; global (40 - 10) / 25 = 1.2; local: the 10 and the 40 each lie
// 15 from the mean of their neighbours (20 and 30), the 20 and the 30 only
// 5, so 15 / 25 = 0.6.
struct Figures {
    // The characteristic value: the mean over the tiles.
    std::optional<double> mean;
    // (max - min) / mean over the tiles.
    std::optional<double> global;
    // The largest |tile - mean of its 4-neighbours that exist| / mean; absent
    // with a single tile, which has none.
    std::optional<double> local;
};

struct Result {
    ImageRegion area; // the region inside the border that is tiled
    int32_t tile = 0;
    int32_t tilesX = 0;
    int32_t tilesY = 0;
    std::vector<Tile> tiles; // row by row from the top-left, tilesX per row
    Figures signal;
    Figures noise;
    // Absent in all three when any tile's SD is 0 (its SNR has no value).
    Figures snr;
};

// The default tile and border, in pixels.
constexpr int32_t kDefaultTile = 64;
constexpr int32_t kDefaultBorder = 16;

// Tiles `image` (or `region` of it, clipped, when not null) less `border`
// pixels on each side in squares of `tile`. False, with `reason` set and
// `out` untouched, when the image is empty, `tile` is below 1 or `border`
// below 0, the region misses the image, or not one whole tile fits.
bool Measure(const PixelSpan& image, const ImageRegion* region, int32_t tile, int32_t border,
             Result& out, std::string& reason);

// The figures of `values` laid out `columns` per row, row by row; absent
// ones make the three figures absent.
Figures FiguresOf(const std::vector<std::optional<double>>& values, int32_t columns);

} // namespace Uniformity
