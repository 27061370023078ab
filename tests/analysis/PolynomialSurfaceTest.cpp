#include "PolynomialSurface.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A quadratic in x and y is taken out whole by order 2 and only in part by
// order 1; what the fit cannot follow (a checkerboard) stays.
TEST(PolynomialSurface, RemovesWhatItsOrderCanFollow) {
    const int32_t w = 40, h = 30;
    std::vector<double> quadratic(w * h), withPattern(w * h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const double v = 1000 + 3 * x - 2 * y + 0.05 * x * x - 0.02 * x * y + 0.1 * y * y;
            quadratic[y * w + x] = v;
            withPattern[y * w + x] = v + ((x + y) % 2 ? 1 : -1);
        }
    std::vector<double> residual;
    ASSERT_TRUE(PolynomialSurface::Remove(quadratic, w, h, 2, residual));
    for (double r : residual)
        ASSERT_NEAR(r, 0, 1e-9);
    ASSERT_TRUE(PolynomialSurface::Remove(quadratic, w, h, 1, residual));
    double largest = 0;
    for (double r : residual)
        largest = std::max(largest, std::abs(r));
    EXPECT_GT(largest, 1);
    ASSERT_TRUE(PolynomialSurface::Remove(withPattern, w, h, 2, residual));
    // The checkerboard is orthogonal to the six terms only nearly, so a
    // little of it goes into the fit.
    for (int32_t i = 0; i < w * h; ++i)
        ASSERT_NEAR(residual[i], (i % w + i / w) % 2 ? 1 : -1, 0.02) << i;
}

TEST(PolynomialSurface, RefusesWhatItCannotFit) {
    std::vector<double> values(4, 1.0), residual{7};
    EXPECT_FALSE(PolynomialSurface::Remove(values, 2, 2, 2, residual)); // 4 points, 6 terms
    EXPECT_FALSE(PolynomialSurface::Remove(values, 3, 2, 0, residual)); // sizes differ
    EXPECT_FALSE(PolynomialSurface::Remove(values, 2, 2, -1, residual));
    EXPECT_EQ(residual, std::vector<double>{7});
    EXPECT_EQ(PolynomialSurface::Terms(2), 6);
}

} // namespace
