#pragma once

#include <cstdint>
#include <vector>

// A two-dimensional polynomial of total degree `order` in the column and row
// of a width x height grid, fitted by least squares: the trend a flat frame's
// noise power spectrum leaves out (the heel effect, the distance falloff).
// Order 2 has the six terms 1, x, y, x^2, xy, y^2.
class PolynomialSurface {
public:
    static constexpr int kMaxOrder = 4;

    // Fits the surface to `values` (row-major, width x height) and leaves the
    // residual, values minus the surface, in `residual`. False, with
    // `residual` untouched, when the order lies outside 0 .. kMaxOrder, the
    // sizes do not match or the grid has fewer points than terms.
    static bool Remove(const std::vector<double>& values, int32_t width, int32_t height, int order,
                       std::vector<double>& residual);

    // The number of terms of a polynomial of that order: (order + 1)(order + 2) / 2.
    static int Terms(int order) { return (order + 1) * (order + 2) / 2; }
};
