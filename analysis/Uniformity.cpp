/*
 * Splits an image, or a region clipped to it, less a border on every side, into whole square tiles
 * and gives each tile's mean, SD and their ratio. Measure fills the tiles row by row from the
 * inner area's top-left corner. It then hands the three per-tile series to FiguresOf, which
 * reduces each to a mean, a global spread and a local one over the tile grid. The tiles are stored
 * row-major, tilesX per row, which is the layout FiguresOf's neighbour lookup relies on.
 */
#include "Uniformity.h"

#include <algorithm>
#include <cmath>

// Each tile's sums are exact: n sum(v^2) - (sum v)^2 = n^2 (n - 1) s^2 is
// formed in 128 bits (a tile of 2^31 pixels of 65535 squares to below
// 2^63, times n below 2^94), so the SD depends on neither the order of the
// pixels nor their mean.
bool Uniformity::Measure(const PixelSpan& image, const ImageRegion* region, int32_t tile,
                         int32_t border, Result& out, std::string& reason) {
    if (image.empty()) {
        reason = "no image";
        return false;
    }
    if (tile < 1 || border < 0) {
        reason = tile < 1 ? "the tile must be at least 1 pixel" : "the border must not be negative";
        return false;
    }
    ImageRegion area{0, 0, image.width, image.height};
    if (region && !region->ClipTo(image.width, image.height, area)) {
        reason = "the region lies outside the image";
        return false;
    }
    // Formed in 64 bits so that twice a large border cannot overflow int32; a negative width or
    // height simply fails the test below.
    const int64_t innerWidth = int64_t{area.width} - 2 * int64_t{border};
    const int64_t innerHeight = int64_t{area.height} - 2 * int64_t{border};
    if (innerWidth < tile || innerHeight < tile) {
        reason = "no whole " + std::to_string(tile) + " x " + std::to_string(tile) +
                 " tile fits inside the border of " + std::to_string(border) + " pixels";
        return false;
    }
    Result r;
    r.area = ImageRegion{area.x + border, area.y + border, static_cast<int32_t>(innerWidth),
                         static_cast<int32_t>(innerHeight)};
    r.tile = tile;
    // Only whole tiles count, and the remainder at the right and bottom is left unmeasured: an
    // inner width of 100 with tiles of 30 gives 3 tiles and 10 columns left over.
    r.tilesX = static_cast<int32_t>(innerWidth / tile);
    r.tilesY = static_cast<int32_t>(innerHeight / tile);
    r.tiles.reserve(static_cast<size_t>(r.tilesX) * static_cast<size_t>(r.tilesY));
    const uint64_t n = uint64_t(tile) * uint64_t(tile);
    for (int32_t ty = 0; ty < r.tilesY; ++ty) {
        for (int32_t tx = 0; tx < r.tilesX; ++tx) {
            Tile t;
            t.x = r.area.x + tx * tile;
            t.y = r.area.y + ty * tile;
            uint64_t sum = 0;
            unsigned __int128 sumSquares = 0;
            for (int32_t y = t.y; y < t.y + tile; ++y) {
                // The tile's row starts at column t.x of image row y, the levels being row-major
                // with image.width per row.
                const uint16_t* p = &image.levels[static_cast<size_t>(y) * image.width + t.x];
                uint64_t rowSquares = 0;
                for (int32_t i = 0; i < tile; ++i) {
                    sum += p[i];
                    rowSquares += uint64_t{p[i]} * p[i];
                }
                sumSquares += rowSquares;
            }
            t.signal = static_cast<double>(sum) / static_cast<double>(n);
            // A single-pixel tile gets no computed SD, since the divisor n - 1 would be zero.
            if (n > 1) {
                const unsigned __int128 spread =
                    sumSquares * n - static_cast<unsigned __int128>(sum) * sum;
                t.noise = std::sqrt(static_cast<double>(spread) /
                                    (static_cast<double>(n) * static_cast<double>(n - 1)));
            }
            // The SNR is assigned only for a tile whose noise is positive, which keeps a flat tile
            // from dividing by zero.
            if (t.noise > 0)
                t.snr = t.signal / t.noise;
            r.tiles.push_back(t);
        }
    }
    std::vector<std::optional<double>> signal;
    std::vector<std::optional<double>> noise;
    std::vector<std::optional<double>> snr;
    for (const Tile& t : r.tiles) {
        signal.emplace_back(t.signal);
        noise.emplace_back(t.noise);
        snr.push_back(t.snr);
    }
    r.signal = FiguresOf(signal, r.tilesX);
    r.noise = FiguresOf(noise, r.tilesX);
    r.snr = FiguresOf(snr, r.tilesX);
    out = std::move(r);
    return true;
}

Uniformity::Figures Uniformity::FiguresOf(const std::vector<std::optional<double>>& values,
                                          int32_t columns) {
    Figures f;
    // With no values, no columns or any absent value, a default Figures is returned, so one
    // missing SNR leaves all the SNR figures unset.
    if (values.empty() || columns < 1)
        return f;
    for (const std::optional<double>& v : values)
        if (!v)
            return f;
    double total = 0;
    double lowest = *values[0];
    double highest = *values[0];
    for (const std::optional<double>& v : values) {
        total += *v;
        lowest = std::min(lowest, *v);
        highest = std::max(highest, *v);
    }
    const double mean = total / static_cast<double>(values.size());
    f.mean = mean;
    // A zero mean would divide by zero, so only the mean is given then.
    if (mean == 0)
        return f;
    // Values {1, 2, 3} in one row give a mean of 2 and a global figure of (3 - 1) / 2 = 1.
    f.global = (highest - lowest) / mean;
    const int64_t count = static_cast<int64_t>(values.size());
    // Measure passes tilesX * tilesY values with tilesX columns, so this division drops no values
    // there.
    const int64_t rows = count / columns;
    bool anyNeighbour = false;
    double largest = 0;
    for (int64_t y = 0; y < rows; ++y) {
        for (int64_t x = 0; x < columns; ++x) {
            double sum = 0;
            int neighbours = 0;
            auto add = [&](int64_t nx, int64_t ny) {
                if (nx < 0 || ny < 0 || nx >= columns || ny >= rows)
                    return;
                sum += *values[static_cast<size_t>(ny * columns + nx)];
                ++neighbours;
            };
            add(x - 1, y);
            add(x + 1, y);
            add(x, y - 1);
            add(x, y + 1);
            // Only a 1 x 1 grid leaves a tile with no neighbour, and then local stays unset.
            if (neighbours == 0)
                continue;
            anyNeighbour = true;
            const double here = *values[static_cast<size_t>(y * columns + x)];
            // Each tile is compared with the mean of its edge neighbours, up to four. For {1, 2,
            // 3} the deviations are 1, 0 and 1, so local is 1 / 2 = 0.5.
            largest = std::max(largest, std::fabs(here - sum / neighbours));
        }
    }
    if (anyNeighbour)
        f.local = largest / mean;
    return f;
}
