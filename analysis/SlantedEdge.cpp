#include "SlantedEdge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include <Eigen/Dense>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A figure for a message, to four significant digits: 2.5, 0.0349, 1234.
std::string Shown(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

// The median of `values` (reordered); 0 for none.
double Median(std::vector<double>& values) {
    if (values.empty())
        return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The noise is estimated from at most this many differences along the edge,
// spread evenly over the region: enough for a median within a few per cent.
constexpr size_t kNoiseSamples = 8192;

// The centroid of the polarity-signed differences of line `v` between the
// differences `first` and `last` (inclusive), at the pixel boundaries u + 0.5
// where they fall. For a blurred step symmetric about its middle the
// centroid is the middle exactly, whatever its sub-pixel phase. False when
// the differences do not sum to a positive number.
bool Centroid(const SlantedEdge& edge, int32_t v, int32_t first, int32_t last, double& position) {
    double sum = 0, moment = 0;
    for (int32_t u = first; u <= last; ++u) {
        const double d = edge.polarity * (edge.Level(u + 1, v) - edge.Level(u, v));
        sum += d;
        moment += d * (u + 0.5);
    }
    if (!(sum > 0))
        return false;
    position = moment / sum;
    return true;
}

// The least-squares line position = offset + slope * along through the
// points, by QR. False for fewer than two points.
bool FitLine(const std::vector<double>& alongs, const std::vector<double>& positions,
             double& offset, double& slope) {
    const Eigen::Index n = static_cast<Eigen::Index>(alongs.size());
    if (n < 2)
        return false;
    Eigen::MatrixXd design(n, 2);
    Eigen::VectorXd b(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        design(i, 0) = 1;
        design(i, 1) = alongs[static_cast<size_t>(i)];
        b(i) = positions[static_cast<size_t>(i)];
    }
    const Eigen::Vector2d line = design.colPivHouseholderQr().solve(b);
    offset = line(0);
    slope = line(1);
    return std::isfinite(offset) && std::isfinite(slope);
}

} // namespace

bool SlantedEdge::Find(const PixelSpan& image, const ImageRegion& region, double centroidHalfWidth,
                       SlantedEdge& out, std::string& reason) {
    try {
        SlantedEdge edge;
        if (image.empty() || !region.ClipTo(image.width, image.height, edge.region)) {
            reason = "the region lies outside the image";
            return false;
        }
        const ImageRegion& r = edge.region;
        if (r.width < 2 || r.height < 2) {
            reason = "the region is too small for an edge (" + std::to_string(r.width) + " x " +
                     std::to_string(r.height) + ")";
            return false;
        }
        // A vertical edge makes the differences along the rows large; noise
        // adds the same to both directions.
        double horizontal = 0, vertical = 0;
        for (int32_t y = r.y; y < r.y + r.height; ++y)
            for (int32_t x = r.x; x < r.x + r.width; ++x) {
                if (x + 1 < r.x + r.width)
                    horizontal += std::abs(double(image.At(x + 1, y)) - image.At(x, y));
                if (y + 1 < r.y + r.height)
                    vertical += std::abs(double(image.At(x, y + 1)) - image.At(x, y));
            }
        horizontal /= double(r.width - 1) * r.height;
        vertical /= double(r.height - 1) * r.width;
        edge.direction = horizontal >= vertical ? Direction::kVertical : Direction::kHorizontal;
        const bool upright = edge.direction == Direction::kVertical;
        edge.across = upright ? r.width : r.height;
        edge.along = upright ? r.height : r.width;
        if (edge.across < kMinAcross || edge.along < kMinAlong) {
            reason = "the region is too small for an edge (" + std::to_string(edge.across) +
                     " pixels across it, " + std::to_string(edge.along) + " along; at least " +
                     std::to_string(kMinAcross) + " and " + std::to_string(kMinAlong) + ")";
            return false;
        }
        edge.levels.resize(static_cast<size_t>(edge.across) * static_cast<size_t>(edge.along));
        for (int32_t v = 0; v < edge.along; ++v)
            for (int32_t u = 0; u < edge.across; ++u)
                edge.levels[static_cast<size_t>(v) * static_cast<size_t>(edge.across) +
                            static_cast<size_t>(u)] =
                    upright ? image.At(r.x + u, r.y + v) : image.At(r.x + v, r.y + u);

        // Contrast: the mean step from the first to the last pixel of a line.
        // Noise: the median absolute difference along the edge, which the
        // edge itself touches on few lines, as an SD (MAD / 0.6745, and
        // sqrt(2) for a difference).
        double step = 0;
        for (int32_t v = 0; v < edge.along; ++v)
            step += edge.Level(edge.across - 1, v) - edge.Level(0, v);
        const size_t pairs = static_cast<size_t>(edge.along - 1) * static_cast<size_t>(edge.across);
        size_t stride = std::max<size_t>(1, pairs / kNoiseSamples);
        if (stride > 1 && stride % static_cast<size_t>(edge.across) == 0)
            ++stride; // not one column over and over
        std::vector<double> differences;
        differences.reserve(pairs / stride + 1);
        for (size_t i = 0; i < pairs; i += stride) {
            const int32_t v = static_cast<int32_t>(i / static_cast<size_t>(edge.across));
            const int32_t u = static_cast<int32_t>(i % static_cast<size_t>(edge.across));
            differences.push_back(std::abs(edge.Level(u, v + 1) - edge.Level(u, v)));
        }
        step /= edge.along;
        const double noise = Median(differences) / 0.6745 / std::sqrt(2.0);
        if (step == 0 || std::abs(step) < kMinContrastToNoise * noise) {
            reason = "the region holds no edge (the contrast across it is " +
                     Shown(std::abs(step)) + " levels, the noise " + Shown(noise) + ")";
            return false;
        }
        edge.polarity = step > 0 ? 1 : -1;

        std::vector<double> alongs, positions;
        for (int32_t v = 0; v < edge.along; ++v) {
            double position;
            if (Centroid(edge, v, 0, edge.across - 2, position)) {
                alongs.push_back(v);
                positions.push_back(position);
            }
        }
        if (!FitLine(alongs, positions, edge.offset, edge.slope)) {
            reason = "no edge was found in the region";
            return false;
        }
        // Away from the edge the differences are noise, which pulls a
        // whole-line centroid towards the line's middle: the second and third
        // fits use a window about the last line, and only lines that hold it
        // whole.
        const int32_t half = static_cast<int32_t>(std::ceil(std::max(1.0, centroidHalfWidth)));
        for (int pass = 0; pass < 2; ++pass) {
            alongs.clear();
            positions.clear();
            for (int32_t v = 0; v < edge.along; ++v) {
                const int32_t centre = static_cast<int32_t>(std::floor(edge.PositionAt(v)));
                const int32_t first = centre - half, last = centre + half;
                double position;
                if (first >= 0 && last <= edge.across - 2 &&
                    Centroid(edge, v, first, last, position)) {
                    alongs.push_back(v);
                    positions.push_back(position);
                }
            }
            if (static_cast<int32_t>(alongs.size()) < kMinAlong ||
                !FitLine(alongs, positions, edge.offset, edge.slope)) {
                reason = "the edge does not stay inside the region (" +
                         std::to_string(alongs.size()) + " lines hold it " + std::to_string(half) +
                         " pixels either side)";
                return false;
            }
        }
        edge.rowsFitted = static_cast<int32_t>(alongs.size());
        edge.angleDegrees = std::atan(edge.slope) * 180.0 / kPi;
        const double tilt = std::abs(edge.angleDegrees);
        if (tilt < kMinAngleDegrees || tilt > kMaxAngleDegrees) {
            reason = "the edge's angle (" + Shown(edge.angleDegrees) +
                     " degrees) lies outside what the method supports (" + Shown(kMinAngleDegrees) +
                     " to " + Shown(kMaxAngleDegrees) + " degrees from the " +
                     (upright ? "column" : "row") + ")";
            return false;
        }
        if (std::abs(edge.slope) * (edge.along - 1) < 1.0) {
            reason = "the edge moves less than a pixel over the region, too few sub-pixel phases";
            return false;
        }
        out = std::move(edge);
        return true;
    } catch (const std::bad_alloc&) {
        reason = "out of memory";
        return false;
    }
}
