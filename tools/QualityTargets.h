#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The targets image-quality measurements are checked on, with answers known
// in closed form.
//
// A slanted edge: a step along the line through the image's middle tilted
// `angleDegrees` from the column (vertical) or row (horizontal), blurred by a
// Gaussian of `sigma` pixels and integrated over square pixels, so that its
// presampled MTF along the normal is exp(-2 pi^2 sigma^2 f^2) sinc(f cos a)
// sinc(f sin a). The line runs through x = cx + (y - cy) tan a (vertical) or
// y = cy + (x - cx) tan a (horizontal), pixel centres at whole numbers, c the
// middle of the image plus `offset` across.
struct EdgeTarget {
    int32_t width = 200;
    int32_t height = 600;
    bool vertical = true;
    bool rising = true; // dark first: left (vertical) or top (horizontal)
    double angleDegrees = 3;
    double sigma = 0.5;
    double offset = 0.3;
    double low = 1000;
    double high = 5000;
    double noiseSd = 0;   // Gaussian noise added to every pixel
    bool poisson = false; // each pixel a Poisson count of its level instead
    uint64_t seed = 1;
};

// A flat frame: `mean` plus a trend c[0] x + c[1] y + c[2] x^2 + c[3] x y +
// c[4] y^2 (x, y in pixels from the middle), plus Gaussian noise of `noiseSd`
// filtered along each row by `rowKernel` (n'(x) = sum_k h[k] n(x - k), a
// spectrum sd^2 |H(u)|^2; empty: white), or Poisson counts of the level.
struct FlatTarget {
    int32_t width = 256;
    int32_t height = 256;
    double mean = 2000;
    double trend[5] = {0, 0, 0, 0, 0};
    double noiseSd = 10;
    std::vector<double> rowKernel;
    bool poisson = false;
    uint64_t seed = 1;
};

class QualityTargets {
public:
    // The levels, row-major, rounded and held to 0 .. 65535; empty for a size
    // below 1 x 1.
    static std::vector<uint16_t> Edge(const EdgeTarget& target);
    static std::vector<uint16_t> Flat(const FlatTarget& target);
    // The edge's noise-free mean over pixel (x, y), from 0 (dark) to 1.
    static double EdgeFraction(const EdgeTarget& target, int32_t x, int32_t y);

    // Writes levels as a RAW file (two bytes each, little-endian). False
    // when the file cannot be written completely.
    static bool Write(const std::string& path, const std::vector<uint16_t>& levels);
};
