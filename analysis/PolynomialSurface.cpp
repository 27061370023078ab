#include "PolynomialSurface.h"

#include <Eigen/Dense>

namespace {

// An orthonormal basis of the polynomials of degree 0 .. order on the points
// 0 .. size - 1: the thin Q of the QR decomposition of their Vandermonde
// matrix, whose column i spans the same degrees as 1, t, ..., t^i. The
// points are mapped onto -1 .. 1 first: on 1024 points t^2 would reach 10^6
// beside 1 and cost the decomposition half its digits.
Eigen::MatrixXd Basis(int32_t size, int order) {
    Eigen::MatrixXd vandermonde(size, order + 1);
    for (int32_t i = 0; i < size; ++i) {
        const double t = size > 1 ? 2.0 * i / (size - 1) - 1.0 : 0.0;
        double power = 1;
        for (int d = 0; d <= order; ++d, power *= t)
            vandermonde(i, d) = power;
    }
    const Eigen::HouseholderQR<Eigen::MatrixXd> qr(vandermonde);
    Eigen::MatrixXd thin = Eigen::MatrixXd::Identity(size, order + 1);
    thin.applyOnTheLeft(qr.householderQ()); // without forming the size x size Q
    return thin;
}

} // namespace

// On a whole grid the products p_i(x) q_j(y) of two orthonormal bases are
// orthonormal themselves, and those with i + j <= order span the same
// polynomials as the monomials x^a y^b with a + b <= order. The least-squares
// fit is then the sum of the projections on them, exactly what the QR
// decomposition of the width * height x terms design matrix would give, at
// the cost of two passes over the grid instead of a decomposition of it.
bool PolynomialSurface::Remove(const std::vector<double>& values, int32_t width, int32_t height,
                               int order, std::vector<double>& residual) {
    if (order < 0 || order > kMaxOrder || width < 1 || height < 1)
        return false;
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    if (values.size() != w * h || values.size() < static_cast<size_t>(Terms(order)))
        return false;
    // A grid narrower than the order holds fewer distinct points in x (or y)
    // than the degrees asked: the basis keeps only the degrees it can carry.
    const int orderX = std::min(order, width - 1), orderY = std::min(order, height - 1);
    const Eigen::MatrixXd px = Basis(width, orderX), qy = Basis(height, orderY);
    const Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>
        grid(values.data(), height, width);
    const Eigen::MatrixXd rows = grid * px;               // height x (orderX + 1)
    Eigen::MatrixXd coefficients = qy.transpose() * rows; // (orderY + 1) x (orderX + 1)
    for (int j = 0; j <= orderY; ++j)
        for (int i = 0; i <= orderX; ++i)
            if (i + j > order)
                coefficients(j, i) = 0;
    residual.resize(values.size());
    for (size_t y = 0; y < h; ++y) {
        const Eigen::RowVectorXd along = qy.row(static_cast<Eigen::Index>(y)) * coefficients;
        for (size_t x = 0; x < w; ++x)
            residual[y * w + x] =
                values[y * w + x] - along.dot(px.row(static_cast<Eigen::Index>(x)));
    }
    return true;
}
