#include "Profiles.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <new>

namespace {

// Rows added up in 32-bit column sums before they are carried into the
// doubles: 65537 * 65535 = 2^32 - 1, the most a 32-bit sum holds. Every
// image a reader holds (1504 rows) fits one block.
constexpr int32_t kRowsPerBlock = 65537;

const uint16_t* RowStart(const PixelSpan& image, int32_t row, int32_t column) {
    return image.levels + static_cast<size_t>(row) * static_cast<size_t>(image.width) +
           static_cast<size_t>(column);
}

int32_t Clamp(int64_t v, int32_t hi) {
    return v < 0 ? 0 : (v > hi ? hi : static_cast<int32_t>(v));
}

} // namespace

// A column's sum stays below 2^31 * 65535 < 2^53, so the doubles that carry
// it are exact and the mean is the exact sum divided once, as ImageJ divides.
std::vector<double> Profiles::ColumnProfile(const PixelSpan& image, const ImageRegion& region) {
    ImageRegion r;
    if (image.empty() || !region.ClipTo(image.width, image.height, r))
        return {};
    try {
        const size_t w = static_cast<size_t>(r.width);
        std::vector<double> profile(w, 0.0);
        std::vector<uint32_t> block(w);
        for (int32_t first = r.y; first < r.y + r.height; first += kRowsPerBlock) {
            const int32_t end =
                r.y + r.height - first > kRowsPerBlock ? first + kRowsPerBlock : r.y + r.height;
            for (size_t i = 0; i < w; ++i)
                block[i] = 0;
            for (int32_t row = first; row < end; ++row) {
                const uint16_t* p = RowStart(image, row, r.x);
                for (size_t i = 0; i < w; ++i)
                    block[i] += p[i];
            }
            for (size_t i = 0; i < w; ++i)
                profile[i] += static_cast<double>(block[i]);
        }
        for (size_t i = 0; i < w; ++i)
            profile[i] /= static_cast<double>(r.height);
        return profile;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::vector<double> Profiles::RowProfile(const PixelSpan& image, const ImageRegion& region) {
    ImageRegion r;
    if (image.empty() || !region.ClipTo(image.width, image.height, r))
        return {};
    try {
        std::vector<double> profile(static_cast<size_t>(r.height));
        const size_t w = static_cast<size_t>(r.width);
        for (int32_t row = 0; row < r.height; ++row) {
            const uint16_t* p = RowStart(image, r.y + row, r.x);
            uint64_t sum = 0;
            for (size_t i = 0; i < w; ++i)
                sum += p[i];
            profile[static_cast<size_t>(row)] =
                static_cast<double>(sum) / static_cast<double>(r.width);
        }
        return profile;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

// ImageJ rounds the length half up (2.5 steps gives 3); std::round agrees
// for every length, which is never negative.
std::vector<double> Profiles::LineProfile(const PixelSpan& image, double x1, double y1, double x2,
                                          double y2) {
    if (image.empty())
        return {};
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(length) ||
        length > LongestLine(image))
        return {};
    const int64_t n = static_cast<int64_t>(std::round(length));
    const double xStep = n > 0 ? dx / static_cast<double>(n) : 0.0;
    const double yStep = n > 0 ? dy / static_cast<double>(n) : 0.0;
    const bool wholeSide =
        (xStep == 0.0 && n == image.height) || (yStep == 0.0 && n == image.width);
    const int64_t samples = wholeSide ? n : n + 1;
    try {
        std::vector<double> profile(static_cast<size_t>(samples));
        double x = x1;
        double y = y1;
        for (double& v : profile) {
            v = InterpolatedLevel(image, x, y);
            x += xStep;
            y += yStep;
        }
        return profile;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

double Profiles::LongestLine(const PixelSpan& image) {
    if (image.empty())
        return 0.0;
    const double w = image.width;
    const double h = image.height;
    return std::sqrt(w * w + h * h);
}

// Each neighbour's column and row are clamped into the image, which makes a
// point on the last column (or less than one pixel beyond either edge) take
// the edge pixel's level across. The interpolation weights the upper pair,
// then the lower pair, then the two results, in ImageJ's order, so the
// doubles agree with its to the last bit.
double Profiles::InterpolatedLevel(const PixelSpan& image, double x, double y) {
    if (image.empty() || !(x >= -1.0 && y >= -1.0 && x < image.width && y < image.height))
        return 0.0;
    const double left = std::floor(x);
    const double top = std::floor(y);
    const double xFraction = x - left;
    const double yFraction = y - top;
    const int32_t lastColumn = image.width - 1;
    const int32_t lastRow = image.height - 1;
    const int32_t c0 = Clamp(static_cast<int64_t>(left), lastColumn);
    const int32_t c1 = Clamp(static_cast<int64_t>(left) + 1, lastColumn);
    const int32_t r0 = Clamp(static_cast<int64_t>(top), lastRow);
    const int32_t r1 = Clamp(static_cast<int64_t>(top) + 1, lastRow);
    const double upperLeft = image.At(c0, r0);
    const double upperRight = image.At(c1, r0);
    const double lowerLeft = image.At(c0, r1);
    const double lowerRight = image.At(c1, r1);
    const double upper = upperLeft + xFraction * (upperRight - upperLeft);
    const double lower = lowerLeft + xFraction * (lowerRight - lowerLeft);
    return upper + yFraction * (lower - upper);
}

std::string Profiles::Table(const std::vector<double>& values, int64_t first, Format format) {
    const char separator = format == Format::kCsv ? ',' : '\t';
    std::string text = format == Format::kCsv ? "index,value\n" : "";
    // A sign, 309 digits, the point and 324 digits at most, as for the
    // measurement rows.
    char number[640];
    for (size_t i = 0; i < values.size(); ++i) {
        text += std::to_string(first + static_cast<int64_t>(i));
        text += separator;
        const std::to_chars_result r =
            std::to_chars(number, number + sizeof number, values[i], std::chars_format::fixed);
        text.append(number, r.ptr);
        text += '\n';
    }
    return text;
}
