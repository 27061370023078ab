#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Plain, slow answers written from the definitions, for the calibration and
// defect tests to check the fast code against.

// The median of the k x k window around every pixel, clipped to the image:
// the window's pixels are copied and the element at n / 2 of their sorted
// order found (the upper middle of an even count).
std::vector<uint16_t> OracleMedians(const std::vector<uint16_t>& levels, int32_t width,
                                    int32_t height, int32_t k);

// Random levels from `lowest` to `highest` with a fixed seed.
std::vector<uint16_t> RandomLevels(size_t n, uint16_t lowest, uint16_t highest, uint32_t seed);

// The first index where two vectors differ, or -1 when they are equal.
long FirstDifference(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b);
