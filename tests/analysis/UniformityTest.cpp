#include "Uniformity.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A 7 x 6 image: a border of 1 (65535) around four planted 2 x 2 tiles in
// columns 1 .. 4, rows 1 .. 4, and a fifth inner column (60000) that is
// too narrow for a tile and must be left out. Each tile alternates two
// levels along its rows:
//   signal 10, 20, 30, 40; noise sqrt(1/3) x {2, 4, 6, 4} (deviations of
//   +-1, +-2, +-3, +-2 from the mean, divisor 3); SNR sqrt(3) x {5, 5, 5, 10}.
std::vector<uint16_t> Planted() {
    const uint16_t tiles[2][2][2] = {{{9, 11}, {18, 22}}, {{27, 33}, {38, 42}}};
    std::vector<uint16_t> levels(7 * 6, 65535);
    for (int y = 1; y <= 4; ++y) {
        levels[static_cast<size_t>(y) * 7 + 5] = 60000;
        for (int x = 1; x <= 4; ++x)
            levels[static_cast<size_t>(y) * 7 + x] = tiles[(y - 1) / 2][(x - 1) / 2][(x - 1) % 2];
    }
    return levels;
}

void ExpectFigures(const Uniformity::Figures& f, double mean, double global, double local) {
    ASSERT_TRUE(f.mean && f.global && f.local);
    EXPECT_NEAR(*f.mean, mean, 1e-12 * mean);
    EXPECT_NEAR(*f.global, global, 1e-12);
    EXPECT_NEAR(*f.local, local, 1e-12);
}

// Worked by hand from the definitions. Signal {10, 20 / 30, 40}: mean 25,
// global 30 / 25, local: 10 and 40 lie 15 from their neighbours' mean 25.
// Noise s {2, 4 / 6, 4}: mean 4 s, global 4 / 4, local: the 2 lies 3 from
// (4 + 6) / 2 and the 6 lies 3 from (2 + 4) / 2, so 3 / 4. SNR r {5, 5 /
// 5, 10}: mean 6.25 r, global 5 / 6.25, local: the 10 lies 5 from 5, so
// 5 / 6.25.
TEST(Uniformity, PlantedTilesGiveTheirDefinitions) {
    const std::vector<uint16_t> levels = Planted();
    Uniformity::Result r;
    std::string reason;
    ASSERT_TRUE(Uniformity::Measure(PixelSpan{levels.data(), 7, 6}, nullptr, /*tile=*/2,
                                    /*border=*/1, r, reason))
        << reason;
    EXPECT_EQ(r.area, (ImageRegion{1, 1, 5, 4}));
    EXPECT_EQ(r.tilesX, 2);
    EXPECT_EQ(r.tilesY, 2);
    ASSERT_EQ(r.tiles.size(), 4u);
    const double s = std::sqrt(1.0 / 3);
    const double signals[] = {10, 20, 30, 40};
    const double noises[] = {2 * s, 4 * s, 6 * s, 4 * s};
    const int xs[] = {1, 3, 1, 3};
    const int ys[] = {1, 1, 3, 3};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.tiles[i].x, xs[i]);
        EXPECT_EQ(r.tiles[i].y, ys[i]);
        EXPECT_DOUBLE_EQ(r.tiles[i].signal, signals[i]);
        EXPECT_NEAR(r.tiles[i].noise, noises[i], 1e-14);
        ASSERT_TRUE(r.tiles[i].snr);
        EXPECT_NEAR(*r.tiles[i].snr, signals[i] / noises[i], 1e-12);
    }
    ExpectFigures(r.signal, 25, 1.2, 0.6);
    ExpectFigures(r.noise, 4 * s, 1.0, 0.75);
    ExpectFigures(r.snr, 6.25 * std::sqrt(3.0), 0.8, 0.8);
}

// The same tiles found inside a region: the border is counted from the
// region's edge, and a region past the image is clipped first.
TEST(Uniformity, BorderCountsFromTheRegion) {
    const std::vector<uint16_t> levels = Planted();
    Uniformity::Result r;
    std::string reason;
    const ImageRegion region{0, 0, 100, 5}; // clipped to 7 x 5: inner 5 x 3, one row of tiles
    ASSERT_TRUE(Uniformity::Measure(PixelSpan{levels.data(), 7, 6}, &region, 2, 1, r, reason));
    EXPECT_EQ(r.tilesX, 2);
    EXPECT_EQ(r.tilesY, 1);
    ExpectFigures(r.signal, 15, 10.0 / 15, 10.0 / 15);

    const ImageRegion inner{1, 1, 4, 4}; // no border: exactly the four tiles
    ASSERT_TRUE(Uniformity::Measure(PixelSpan{levels.data(), 7, 6}, &inner, 2, 0, r, reason));
    EXPECT_EQ(r.tilesX, 2);
    EXPECT_EQ(r.tilesY, 2);
    ExpectFigures(r.signal, 25, 1.2, 0.6);
}

TEST(Uniformity, FlatTilesAndASingleTile) {
    // A flat image: every SD is 0, so no tile has an SNR, and the noise's
    // characteristic value is 0, which leaves nothing to divide by.
    const std::vector<uint16_t> flat(16, 500);
    Uniformity::Result r;
    std::string reason;
    ASSERT_TRUE(Uniformity::Measure(PixelSpan{flat.data(), 4, 4}, nullptr, 2, 0, r, reason));
    ExpectFigures(r.signal, 500, 0, 0);
    ASSERT_TRUE(r.noise.mean);
    EXPECT_EQ(*r.noise.mean, 0.0);
    EXPECT_FALSE(r.noise.global);
    EXPECT_FALSE(r.snr.mean);

    // One tile has no neighbour: no local figure.
    ASSERT_TRUE(Uniformity::Measure(PixelSpan{flat.data(), 4, 4}, nullptr, 4, 0, r, reason));
    EXPECT_EQ(r.tiles.size(), 1u);
    ASSERT_TRUE(r.signal.global);
    EXPECT_EQ(*r.signal.global, 0.0);
    EXPECT_FALSE(r.signal.local);
}

TEST(Uniformity, Refusals) {
    const std::vector<uint16_t> levels = Planted();
    const PixelSpan image{levels.data(), 7, 6};
    const ImageRegion outside{7, 0, 2, 2};
    struct Case {
        const char* what;
        PixelSpan image;
        const ImageRegion* region;
        int32_t tile, border;
        const char* reason;
    } cases[] = {
        {"no image", PixelSpan{}, nullptr, 2, 1, "no image"},
        {"tile 0", image, nullptr, 0, 1, "the tile must be at least 1 pixel"},
        {"negative border", image, nullptr, 2, -1, "the border must not be negative"},
        {"outside", image, &outside, 2, 1, "the region lies outside the image"},
        {"no whole tile", image, nullptr, 3, 2,
         "no whole 3 x 3 tile fits inside the border of 2 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Uniformity::Result r;
        r.tile = -7;
        std::string reason;
        EXPECT_FALSE(Uniformity::Measure(c.image, c.region, c.tile, c.border, r, reason));
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(r.tile, -7);
    }
}

} // namespace
