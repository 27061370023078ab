/*
 * Slow helpers that check fast code: a brute-force clipped median, seeded random levels and a
 * search for the first mismatch.
 */
#include "CalibrationOracle.h"

#include <algorithm>
#include <random>

std::vector<uint16_t> OracleMedians(const std::vector<uint16_t>& levels, int32_t width,
                                    int32_t height, int32_t k) {
    // r is the window's half-width, so k 21 gives r 10 and an interior window of 21 x 21. Near the
    // edges the loop bounds clip the window.
    const int32_t r = k / 2;
    std::vector<uint16_t> medians(levels.size());
    std::vector<uint16_t> window;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            window.clear();
            for (int32_t wy = std::max(0, y - r); wy <= std::min(height - 1, y + r); ++wy)
                for (int32_t wx = std::max(0, x - r); wx <= std::min(width - 1, x + r); ++wx)
                    window.push_back(levels[static_cast<size_t>(wy) * width + wx]);
            // When the count is even, size / 2 picks the upper middle: a 2 x 2 corner window for k
            // 3 takes sorted element 2.
            auto middle = window.begin() + static_cast<long>(window.size() / 2);
            std::nth_element(window.begin(), middle, window.end());
            medians[static_cast<size_t>(y) * width + x] = *middle;
        }
    }
    return medians;
}

std::vector<uint16_t> RandomLevels(size_t n, uint16_t lowest, uint16_t highest, uint32_t seed) {
    std::mt19937 generator(seed);
    // The distribution includes both bounds, and a given seed always yields the same levels.
    std::uniform_int_distribution<int> level(lowest, highest);
    std::vector<uint16_t> levels(n);
    for (uint16_t& v : levels)
        v = static_cast<uint16_t>(level(generator));
    return levels;
}

long FirstDifference(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
    // When the sizes differ, the length of the shorter vector is returned even if the shared
    // prefix matches.
    if (a.size() != b.size())
        return static_cast<long>(std::min(a.size(), b.size()));
    auto where = std::mismatch(a.begin(), a.end(), b.begin());
    return where.first == a.end() ? -1 : static_cast<long>(where.first - a.begin());
}
