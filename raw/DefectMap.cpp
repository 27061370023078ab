#include "DefectMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "FrameShape.h"
#include "FreshMemory.h"
#include "WindowedMedian.h"

namespace {

// The levels from which a pixel over- or under-responds, for a reference
// level. Over- and under-responding are defined in double: with the factor
// 1.3 and a reference of 1000, 1300 is not over-responding and 1301 is
// (1.3 * 1000 is 1300.0000000000002), so OverFrom(1000) = 1301. A level v
// over-responds where v >= OverFrom(ref) and under-responds where v <
// UnderFrom(ref); 65536 stands for no level. Both rise with the reference.
constexpr double kNoLevel = 65536;

// The smallest integer above t (t >= 0), or kNoLevel.
uint32_t FirstAbove(double t) {
    return t >= kNoLevel - 1 ? static_cast<uint32_t>(kNoLevel)
                             : static_cast<uint32_t>(std::floor(t)) + 1;
}

// The smallest integer not below t, from 0, or kNoLevel.
uint32_t FirstNotBelow(double t) {
    if (t <= 0)
        return 0;
    return t > kNoLevel - 1 ? static_cast<uint32_t>(kNoLevel) : static_cast<uint32_t>(std::ceil(t));
}

// v - ref > deviation and ref - v > deviation compare a whole number with
// the deviation, which holds from floor(deviation) + 1 on; ref + deviation
// in double could round across a level (of 1000 + 1.9999999999999998, 1002).
uint32_t OverFrom(const DefectMapOptions& options, uint32_t ref) {
    const double r = ref;
    if (options.deviation) {
        const double steps = std::floor(*options.deviation) + 1;
        return r + steps >= kNoLevel ? static_cast<uint32_t>(kNoLevel)
                                     : static_cast<uint32_t>(r + steps);
    }
    return FirstAbove(options.overFactor * r);
}

uint32_t UnderFrom(const DefectMapOptions& options, uint32_t ref) {
    const double r = ref;
    if (options.deviation) {
        const double steps = std::floor(*options.deviation) + 1;
        return r - steps < 0 ? 0 : static_cast<uint32_t>(r - steps) + 1;
    }
    return FirstNotBelow(options.underFactor * r);
}

// As both rise with the reference, a level v over-responds exactly where its
// reference is at or below the highest ref with OverFrom(ref) <= v (-1 for
// none), and under-responds where it is above the highest ref with
// UnderFrom(ref) <= v: with the factor 1.3, 1301 over-responds to the
// references 0 .. 1000. Those are the levels the medians are compared with.
// Throws std::bad_alloc.
void FillLimits(const DefectMapOptions& options, uint32_t top, CountingBand::Limits& limits) {
    limits.atOrBelow.resize(top + 1);
    limits.above.resize(top + 1);
    int64_t over = -1, under = -1;
    for (uint32_t v = 0; v <= top; ++v) {
        while (over < 65535 && OverFrom(options, static_cast<uint32_t>(over + 1)) <= v)
            ++over;
        while (under < 65535 && UnderFrom(options, static_cast<uint32_t>(under + 1)) <= v)
            ++under;
        limits.atOrBelow[v] = static_cast<int32_t>(over);
        limits.above[v] = static_cast<int32_t>(under);
    }
}

// The label tree of the defects of one band: each defect's label and each
// label's parent, a label's root being the smallest label of its tree.
struct BandLabels {
    std::vector<uint32_t> labels; // per defect
    std::vector<uint32_t> parent; // per label
};

uint32_t Root(std::vector<uint32_t>& parent, uint32_t l) {
    while (parent[l] != l)
        l = parent[l] = parent[parent[l]];
    return l;
}

// Joins the trees of a and b under the smaller root.
void Join(std::vector<uint32_t>& parent, uint32_t a, uint32_t b) {
    a = Root(parent, a);
    b = Root(parent, b);
    if (a < b)
        parent[b] = a;
    else if (b < a)
        parent[a] = b;
}

// The 8-connected clusters of the defects of a band, given as their pixel
// indices in raster order from the band's first row, in one pass over that
// list (no pass over the frame): each defect joins the labelled defects
// among its left, upper-left, upper and upper-right neighbours, and labels
// that meet are joined under the smaller. A label is made only at a pixel
// with no earlier neighbour, so a tree's smallest label is that of its first
// pixel: of the defects 5, 7 and 6 + width in a row of width 10, 5 and 7
// start labels 0 and 1, and 16 joins both under 0. The bands are labelled
// on their own threads and joined after (JoinBands). Throws std::bad_alloc.
BandLabels LabelBand(const std::vector<uint32_t>& defects, int32_t width, int32_t firstRow) {
    BandLabels band;
    std::vector<uint32_t>& parent = band.parent;
    band.labels.resize(defects.size());
    // The label at each column of the two latest rows, with the row it is of.
    std::vector<uint32_t> labelAt[2] = {std::vector<uint32_t>(static_cast<size_t>(width)),
                                        std::vector<uint32_t>(static_cast<size_t>(width))};
    std::vector<int32_t> rowAt[2] = {std::vector<int32_t>(static_cast<size_t>(width), -2),
                                     std::vector<int32_t>(static_cast<size_t>(width), -2)};
    int32_t y = firstRow;
    uint32_t rowStart = static_cast<uint32_t>(firstRow) * static_cast<uint32_t>(width);
    for (size_t d = 0; d < defects.size(); ++d) {
        while (defects[d] - rowStart >= static_cast<uint32_t>(width)) {
            ++y;
            rowStart += static_cast<uint32_t>(width);
        }
        const int32_t x = static_cast<int32_t>(defects[d] - rowStart);
        const int cur = y & 1, prev = cur ^ 1;
        uint32_t found[4];
        int n = 0;
        if (x > 0 && rowAt[cur][x - 1] == y)
            found[n++] = Root(parent, labelAt[cur][x - 1]);
        for (int32_t nx = std::max(0, x - 1); nx <= std::min(width - 1, x + 1); ++nx)
            if (rowAt[prev][nx] == y - 1)
                found[n++] = Root(parent, labelAt[prev][nx]);
        uint32_t label;
        if (n == 0) {
            label = static_cast<uint32_t>(parent.size());
            parent.push_back(label);
        } else {
            label = *std::min_element(found, found + n);
            for (int i = 0; i < n; ++i)
                parent[found[i]] = label;
        }
        band.labels[d] = label;
        labelAt[cur][x] = label;
        rowAt[cur][x] = y;
    }
    return band;
}

// One band's defects as classified, with their references and labels.
struct BandDefects {
    int32_t firstRow;
    int32_t endRow;
    std::vector<uint32_t> pixels;
    std::vector<uint16_t> references;
    BandLabels labels;
};

// The clusters of all the bands, in order from the top: each band's labels
// follow those of the bands above it, so labels stay in raster order of
// their first pixels, and the trees of the defects that touch across each
// boundary, on a band's last row and the next band's first, are joined.
// Clusters are then numbered by their smallest label, which gives the order
// of their first pixels. Writes each defect's cluster number (from 1) to
// `numbers`, in the order of the bands' pixels. Throws std::bad_alloc.
std::vector<DefectCluster> JoinBands(const std::vector<BandDefects>& bands, int32_t width,
                                     std::vector<uint32_t>& numbers) {
    std::vector<uint32_t> offsets(bands.size());
    size_t labelCount = 0, defectCount = 0;
    for (size_t b = 0; b < bands.size(); ++b) {
        offsets[b] = static_cast<uint32_t>(labelCount);
        labelCount += bands[b].labels.parent.size();
        defectCount += bands[b].pixels.size();
    }
    std::vector<uint32_t> parent;
    parent.reserve(labelCount);
    for (size_t b = 0; b < bands.size(); ++b)
        for (uint32_t p : bands[b].labels.parent)
            parent.push_back(p + offsets[b]);
    // The labels of the previous band's last row, by column.
    std::vector<uint32_t> labelAt(static_cast<size_t>(width));
    std::vector<int32_t> rowAt(static_cast<size_t>(width), -2);
    const uint32_t w = static_cast<uint32_t>(width);
    for (size_t b = 0; b < bands.size(); ++b) {
        const BandDefects& band = bands[b];
        if (b > 0) {
            const uint32_t firstRowEnd = static_cast<uint32_t>(band.firstRow + 1) * w;
            for (size_t d = 0; d < band.pixels.size() && band.pixels[d] < firstRowEnd; ++d) {
                const int32_t x = static_cast<int32_t>(band.pixels[d] % w);
                for (int32_t nx = std::max(0, x - 1); nx <= std::min(width - 1, x + 1); ++nx)
                    if (rowAt[nx] == band.firstRow - 1)
                        Join(parent, labelAt[nx], band.labels.labels[d] + offsets[b]);
            }
        }
        const uint32_t lastRowStart = static_cast<uint32_t>(band.endRow - 1) * w;
        for (size_t d = band.pixels.size(); d-- > 0 && band.pixels[d] >= lastRowStart;) {
            const uint32_t x = band.pixels[d] - lastRowStart;
            labelAt[x] = band.labels.labels[d] + offsets[b];
            rowAt[x] = band.endRow - 1;
        }
    }
    std::vector<uint32_t> clusterOf(labelCount);
    uint32_t clusterCount = 0;
    for (uint32_t l = 0; l < labelCount; ++l) {
        const uint32_t root = Root(parent, l);
        clusterOf[l] = root == l ? ++clusterCount : clusterOf[root];
    }
    std::vector<DefectCluster> clusters(clusterCount);
    numbers.resize(defectCount);
    size_t at = 0;
    for (size_t b = 0; b < bands.size(); ++b) {
        const BandDefects& band = bands[b];
        int32_t y = band.firstRow;
        uint32_t rowStart = static_cast<uint32_t>(y) * w;
        for (size_t d = 0; d < band.pixels.size(); ++d, ++at) {
            while (band.pixels[d] - rowStart >= w) {
                ++y;
                rowStart += w;
            }
            const int32_t x = static_cast<int32_t>(band.pixels[d] - rowStart);
            const uint32_t number = clusterOf[band.labels.labels[d] + offsets[b]];
            numbers[at] = number;
            DefectCluster& c = clusters[number - 1];
            if (c.size++ == 0) {
                c.left = c.right = x;
                c.top = c.bottom = y;
                continue;
            }
            c.left = std::min(c.left, x);
            c.right = std::max(c.right, x);
            c.bottom = y;
        }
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
        // The correction's verdict goes first, but a pixel saturated as read
        // stays saturated whatever the references make of it; each band then
        // classifies the rest of its pixels and counts them on the thread that
        // compared them with their medians, and the counts are summed as the
        // bands finish. The classes are made while the first bands are.
        std::vector<DefectClass> classes;
        auto prepare = [&] {
            try {
                FreshMemory::Resize(classes, n);
            } catch (const std::bad_alloc&) {
                return false;
            }
            for (uint32_t index : noFlatResponse)
                classes[index] = DefectClass::kNoFlatResponse;
            return true;
        };
        auto fill = [&](uint32_t top, CountingBand::Limits& limits) {
            FillLimits(options, top, limits);
        };
        std::array<uint32_t, kDefectClasses> counts{};
        uint32_t atOrAboveMax = 0;
        uint32_t atZero = 0;
        std::vector<uint32_t> perRow(FrameShape::kHeight);
        std::vector<uint32_t> perColumn(static_cast<size_t>(width));
        // Each band's defect pixels in raster order, their references and
        // labels, with the band's rows.
        std::vector<BandDefects> bandDefects;
        std::mutex sums;
        const uint16_t maxLevel = options.maxLevel;
        auto classify = [&](const uint8_t* sides, int32_t firstRow, int32_t endRow,
                            WindowedMedian::BandMedians& medians) {
            std::array<uint32_t, kDefectClasses> bandCounts{};
            uint32_t bandMax = 0, bandZero = 0;
            std::vector<uint32_t> columns(static_cast<size_t>(width));
            std::vector<uint32_t> defects;
            std::vector<uint16_t> defectReferences;
            for (int32_t y = firstRow; y < endRow; ++y) {
                const size_t at = static_cast<size_t>(y) * width;
                DefectClass* row = classes.data() + at;
                const uint16_t* levels = frame.data() + at;
                const uint16_t* read = asRead + at;
                const uint8_t* side = sides + static_cast<size_t>(y - firstRow) * width;
                // Each pixel gets the first class that applies, so the
                // selects run from the last to the first.
                for (int32_t x = 0; x < width; ++x) {
                    const uint32_t v = levels[x];
                    const bool saturated = read[x] >= maxLevel;
                    DefectClass c = (side[x] & CountingBand::kAbove) ? DefectClass::kUnderResponding
                                                                     : DefectClass::kNone;
                    c = (side[x] & CountingBand::kAtOrBelow) ? DefectClass::kOverResponding : c;
                    c = v == 0 ? DefectClass::kDead : c;
                    c = row[x] == DefectClass::kNoFlatResponse ? DefectClass::kNoFlatResponse : c;
                    row[x] = saturated ? DefectClass::kSaturated : c;
                    bandMax += saturated;
                    bandZero += v == 0;
                }
                // Only the defects are counted by class, eight classes of
                // none passed over at a time: one counter in memory raised at
                // every pixel would make each raise wait for the one before.
                uint32_t rowDefects = 0;
                for (int32_t x = 0; x < width; ++x) {
                    uint64_t eight;
                    if (x + 8 <= width && (std::memcpy(&eight, row + x, 8), eight == 0)) {
                        x += 7;
                        continue;
                    }
                    if (row[x] != DefectClass::kNone) {
                        ++bandCounts[static_cast<size_t>(row[x])];
                        ++rowDefects;
                        ++columns[x];
                        defects.push_back(static_cast<uint32_t>(at + x));
                        defectReferences.push_back(medians.At(x, y));
                    }
                }
                perRow[y] = rowDefects;
                bandCounts[static_cast<size_t>(DefectClass::kNone)] +=
                    static_cast<uint32_t>(width) - rowDefects;
            }
            BandLabels labels = LabelBand(defects, width, firstRow);
            const std::lock_guard<std::mutex> lock(sums);
            for (size_t c = 0; c < kDefectClasses; ++c)
                counts[c] += bandCounts[c];
            atOrAboveMax += bandMax;
            atZero += bandZero;
            for (int32_t x = 0; x < width; ++x)
                perColumn[x] += columns[x];
            bandDefects.push_back(BandDefects{firstRow, endRow, std::move(defects),
                                              std::move(defectReferences), std::move(labels)});
        };
        if (!WindowedMedian::CompareBands(frame.data(), width, FrameShape::kHeight, options.window,
                                          options.threads, reason, fill, classify, prepare))
            return false;

        std::vector<int32_t> badRows;
        for (int32_t y = 0; y < FrameShape::kHeight; ++y)
            if (perRow[y] > options.badLineFraction * width)
                badRows.push_back(y);
        std::vector<int32_t> badColumns;
        for (int32_t x = 0; x < width; ++x)
            if (perColumn[x] > options.badLineFraction * FrameShape::kHeight)
                badColumns.push_back(x);
        std::sort(
            bandDefects.begin(), bandDefects.end(),
            [](const BandDefects& a, const BandDefects& b) { return a.firstRow < b.firstRow; });
        size_t defectCount = 0;
        for (const BandDefects& band : bandDefects)
            defectCount += band.pixels.size();
        std::vector<uint32_t> defects;
        std::vector<uint16_t> references;
        defects.reserve(defectCount);
        references.reserve(defectCount);
        for (const BandDefects& band : bandDefects) {
            defects.insert(defects.end(), band.pixels.begin(), band.pixels.end());
            references.insert(references.end(), band.references.begin(), band.references.end());
        }
        std::vector<uint32_t> numbers;
        std::vector<DefectCluster> clusters = JoinBands(bandDefects, width, numbers);

        defectReferences_.swap(references);
        classes_.swap(classes);
        counts_ = counts;
        clusters_.swap(clusters);
        defectPixels_.swap(defects);
        defectNumbers_.swap(numbers);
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
        for (size_t d = 0; d < defectPixels_.size(); ++d)
            labels[defectPixels_[d]] = defectNumbers_[d];
        out.swap(labels);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool DefectMap::DefectClusterNumbers(std::vector<uint32_t>& out) const {
    try {
        out = defectNumbers_;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
