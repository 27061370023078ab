#include "DefectMap.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

#include "FrameShape.h"
#include "FreshMemory.h"
#include "WindowedMedian.h"

namespace {

struct Rules {
    double overFactor;
    double underFactor;
    bool byDeviation;
    double deviation;
    uint16_t maxLevel;
};

// Over- and under-responding compare in double: with the factor 1.3 and a
// reference of 1000, 1300 is not over-responding and 1301 is. `asRead` is
// the pixel's level before any correction.
DefectClass Classify(uint16_t asRead, uint16_t level, uint16_t reference, const Rules& rules) {
    if (asRead >= rules.maxLevel)
        return DefectClass::kSaturated;
    if (level == 0)
        return DefectClass::kDead;
    const double v = level;
    const double ref = reference;
    if (rules.byDeviation) {
        if (v - ref > rules.deviation)
            return DefectClass::kOverResponding;
        if (ref - v > rules.deviation)
            return DefectClass::kUnderResponding;
        return DefectClass::kNone;
    }
    if (v > rules.overFactor * ref)
        return DefectClass::kOverResponding;
    if (v < rules.underFactor * ref)
        return DefectClass::kUnderResponding;
    return DefectClass::kNone;
}

// Flood fill from each defect pixel not yet reached, in raster order, so the
// clusters come in the order of their first pixel. `mark(pixel, number)` is
// called once for every defect pixel with its cluster's number from 1. The
// fill itself marks pixels in a bit each (375 KiB for 2000 x 1504, where
// numbers for every pixel take 12 MB of fresh pages). Throws std::bad_alloc.
template <class Mark>
std::vector<DefectCluster> FindClusters(const std::vector<DefectClass>& classes, int32_t width,
                                        Mark mark) {
    const size_t n = classes.size();
    std::vector<DefectCluster> clusters;
    std::vector<bool> reached(n);
    std::vector<uint32_t> pending;
    for (size_t start = 0; start < n; ++start) {
        if (classes[start] == DefectClass::kNone || reached[start])
            continue;
        DefectCluster cluster;
        cluster.left = cluster.right = static_cast<int32_t>(start % width);
        cluster.top = cluster.bottom = static_cast<int32_t>(start / width);
        const uint32_t number = static_cast<uint32_t>(clusters.size() + 1);
        reached[start] = true;
        pending.push_back(static_cast<uint32_t>(start));
        while (!pending.empty()) {
            const uint32_t p = pending.back();
            pending.pop_back();
            mark(p, number);
            const int32_t x = static_cast<int32_t>(p % width);
            const int32_t y = static_cast<int32_t>(p / width);
            ++cluster.size;
            cluster.left = std::min(cluster.left, x);
            cluster.right = std::max(cluster.right, x);
            cluster.top = std::min(cluster.top, y);
            cluster.bottom = std::max(cluster.bottom, y);
            for (int32_t ny = std::max(0, y - 1); ny <= std::min(FrameShape::kHeight - 1, y + 1);
                 ++ny) {
                for (int32_t nx = std::max(0, x - 1); nx <= std::min(width - 1, x + 1); ++nx) {
                    const size_t q = static_cast<size_t>(ny) * width + nx;
                    if (classes[q] != DefectClass::kNone && !reached[q]) {
                        reached[q] = true;
                        pending.push_back(static_cast<uint32_t>(q));
                    }
                }
            }
        }
        clusters.push_back(cluster);
    }
    return clusters;
}

} // namespace

bool DefectMap::ValidOptions(const DefectMapOptions& options, std::string& reason) {
    if (!WindowedMedian::ValidWindow(options.window)) {
        reason = "the window must be an odd number of pixels from 3 to 255, not " +
                 std::to_string(options.window);
        return false;
    }
    // Written as !(x > 0) so that a NaN is refused too.
    if (!(options.overFactor > 0) || !(options.underFactor > 0) ||
        !std::isfinite(options.overFactor) || !std::isfinite(options.underFactor)) {
        reason = "the over- and under-response factors must be positive";
        return false;
    }
    if (options.deviation && !(*options.deviation >= 0 && std::isfinite(*options.deviation))) {
        reason = "the deviation must be 0 or more levels";
        return false;
    }
    if (options.maxLevel < 1) {
        reason = "the sensor maximum must be at least 1";
        return false;
    }
    if (!(options.badLineFraction >= 0 && options.badLineFraction <= 1)) {
        reason = "the bad-line fraction must be from 0 to 1";
        return false;
    }
    if (options.threads < 1) {
        reason = "at least one thread is needed";
        return false;
    }
    return true;
}

bool DefectMap::Build(const std::vector<uint16_t>& frame, const DefectMapOptions& options,
                      std::string& reason) {
    return Build(frame, {}, options, {}, reason);
}

bool DefectMap::Build(const std::vector<uint16_t>& frame, const DefectMapOptions& options,
                      const std::vector<uint32_t>& noFlatResponse, std::string& reason) {
    return Build(frame, {}, options, noFlatResponse, reason);
}

bool DefectMap::Build(const std::vector<uint16_t>& frame, const std::vector<uint16_t>& raw,
                      const DefectMapOptions& options, const std::vector<uint32_t>& noFlatResponse,
                      std::string& reason) {
    if (!ValidOptions(options, reason))
        return false;
    int32_t width = 0;
    if (!FrameShape::WidthOf(frame, width, reason))
        return false;
    const size_t n = static_cast<size_t>(width) * FrameShape::kHeight;
    if (!raw.empty() && raw.size() < n) {
        reason = "the frame as read is smaller than its correction";
        return false;
    }
    const uint16_t* asRead = raw.empty() ? frame.data() : raw.data();
    for (uint32_t index : noFlatResponse) {
        if (index >= n) {
            reason = "a pixel without flat response lies outside the image";
            return false;
        }
    }
    try {
        const Rules rules{options.overFactor, options.underFactor, options.deviation.has_value(),
                          options.deviation.value_or(0), options.maxLevel};
        // The correction's verdict goes first, but a pixel saturated as read
        // stays saturated whatever the references make of it; each band then
        // classifies the rest of its pixels and counts them on the thread that
        // found their medians, and the counts are summed as the bands finish.
        std::vector<DefectClass> classes;
        FreshMemory::Resize(classes, n);
        for (uint32_t index : noFlatResponse)
            classes[index] = DefectClass::kNoFlatResponse;
        std::array<uint32_t, kDefectClasses> counts{};
        uint32_t atOrAboveMax = 0;
        uint32_t atZero = 0;
        std::vector<uint32_t> perRow(FrameShape::kHeight);
        std::vector<uint32_t> perColumn(static_cast<size_t>(width));
        std::mutex sums;
        const uint16_t maxLevel = options.maxLevel;
        auto classify = [&](const uint16_t* references, int32_t firstRow, int32_t endRow) {
            std::array<uint32_t, kDefectClasses> bandCounts{};
            uint32_t bandMax = 0, bandZero = 0;
            std::vector<uint32_t> columns(static_cast<size_t>(width));
            for (int32_t y = firstRow; y < endRow; ++y) {
                const size_t at = static_cast<size_t>(y) * width;
                DefectClass* row = classes.data() + at;
                const uint16_t* levels = frame.data() + at;
                const uint16_t* read = asRead + at;
                uint32_t defects = 0;
                for (int32_t x = 0; x < width; ++x) {
                    if (row[x] != DefectClass::kNoFlatResponse || read[x] >= maxLevel)
                        row[x] = Classify(read[x], levels[x], references[at + x], rules);
                    bandMax += read[x] >= maxLevel;
                    bandZero += levels[x] == 0;
                    ++bandCounts[static_cast<size_t>(row[x])];
                    const uint32_t defect = row[x] != DefectClass::kNone;
                    defects += defect;
                    columns[x] += defect;
                }
                perRow[y] = defects;
            }
            const std::lock_guard<std::mutex> lock(sums);
            for (size_t c = 0; c < kDefectClasses; ++c)
                counts[c] += bandCounts[c];
            atOrAboveMax += bandMax;
            atZero += bandZero;
            for (int32_t x = 0; x < width; ++x)
                perColumn[x] += columns[x];
        };
        std::vector<uint16_t> references;
        if (!WindowedMedian::Compute(frame.data(), width, FrameShape::kHeight, options.window,
                                     options.threads, references, reason, classify))
            return false;

        std::vector<int32_t> badRows;
        for (int32_t y = 0; y < FrameShape::kHeight; ++y)
            if (perRow[y] > options.badLineFraction * width)
                badRows.push_back(y);
        std::vector<int32_t> badColumns;
        for (int32_t x = 0; x < width; ++x)
            if (perColumn[x] > options.badLineFraction * FrameShape::kHeight)
                badColumns.push_back(x);
        std::vector<DefectCluster> clusters =
            FindClusters(classes, width, [](uint32_t, uint32_t) {});

        references_.swap(references);
        classes_.swap(classes);
        counts_ = counts;
        clusters_.swap(clusters);
        badRows_.swap(badRows);
        badColumns_.swap(badColumns);
        atOrAboveMax_ = atOrAboveMax;
        atZero_ = atZero;
        width_ = width;
        return true;
    } catch (const std::bad_alloc&) {
        reason = "out of memory";
        return false;
    }
}

uint32_t DefectMap::Defects() const {
    uint32_t defects = 0;
    for (size_t c = 1; c < kDefectClasses; ++c)
        defects += counts_[c];
    return defects;
}

bool DefectMap::ClusterNumbers(std::vector<uint32_t>& out) const {
    try {
        std::vector<uint32_t> labels;
        FreshMemory::Resize(labels, classes_.size());
        FindClusters(classes_, width_,
                     [&](uint32_t pixel, uint32_t number) { labels[pixel] = number; });
        out.swap(labels);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool DefectMap::DefectClusterNumbers(std::vector<uint32_t>& out) const {
    try {
        std::vector<uint32_t> defects;
        defects.reserve(Defects());
        for (size_t i = 0; i < classes_.size(); ++i)
            if (classes_[i] != DefectClass::kNone)
                defects.push_back(static_cast<uint32_t>(i));
        // Each cluster's pixels are marked in turn, so a pixel's rank among
        // the defects is found by its index, in the sorted list of them.
        std::vector<uint32_t> numbers(defects.size());
        FindClusters(classes_, width_, [&](uint32_t pixel, uint32_t number) {
            numbers[std::lower_bound(defects.begin(), defects.end(), pixel) - defects.begin()] =
                number;
        });
        out.swap(numbers);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
