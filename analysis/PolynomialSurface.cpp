#include "PolynomialSurface.h"

#include <Eigen/Dense>

// The coordinates are mapped onto -1 .. 1 before the powers are taken: on a
// 1024-pixel grid x^2 would otherwise reach 10^6 beside the constant 1, and
// the normal matrix of the raw powers loses half the digits. The QR
// decomposition of the design matrix itself keeps the rest.
bool PolynomialSurface::Remove(const std::vector<double>& values, int32_t width, int32_t height,
                               int order, std::vector<double>& residual) {
    if (order < 0 || order > kMaxOrder || width < 1 || height < 1)
        return false;
    const Eigen::Index n = static_cast<Eigen::Index>(width) * height;
    const int terms = Terms(order);
    if (static_cast<Eigen::Index>(values.size()) != n || n < terms)
        return false;
    const auto scaled = [](int32_t i, int32_t size) {
        return size > 1 ? 2.0 * i / (size - 1) - 1.0 : 0.0;
    };
    Eigen::MatrixXd design(n, terms);
    Eigen::Index row = 0;
    for (int32_t y = 0; y < height; ++y) {
        const double v = scaled(y, height);
        for (int32_t x = 0; x < width; ++x, ++row) {
            const double u = scaled(x, width);
            int column = 0;
            for (int degree = 0; degree <= order; ++degree)
                for (int yPower = 0; yPower <= degree; ++yPower)
                    design(row, column++) = std::pow(u, degree - yPower) * std::pow(v, yPower);
        }
    }
    const Eigen::Map<const Eigen::VectorXd> b(values.data(), n);
    const Eigen::VectorXd coefficients = design.colPivHouseholderQr().solve(b);
    const Eigen::VectorXd fitted = design * coefficients;
    residual.resize(values.size());
    for (Eigen::Index i = 0; i < n; ++i)
        residual[static_cast<size_t>(i)] = values[static_cast<size_t>(i)] - fitted(i);
    return true;
}
