#include "DefectMap.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "CalibrationOracle.h"
#include "CountingBand.h"

namespace {

constexpr int32_t kRows = 1504;

struct Frame {
    int32_t width;
    std::vector<uint16_t> levels;

    Frame(int32_t w, uint16_t level) : width(w), levels(static_cast<size_t>(w) * kRows, level) {}
    uint16_t& at(int32_t x, int32_t y) { return levels[static_cast<size_t>(y) * width + x]; }
    uint32_t index(int32_t x, int32_t y) const { return static_cast<uint32_t>(y * width + x); }
};

DefectMap Built(const Frame& f, const DefectMapOptions& options,
                const std::vector<uint32_t>& noFlat = {}) {
    DefectMap map;
    std::string reason;
    EXPECT_TRUE(map.Build(f.levels, options, noFlat, reason)) << reason;
    return map;
}

DefectClass ClassAt(const DefectMap& map, int32_t x, int32_t y) {
    return map.Classes()[static_cast<size_t>(y) * map.Width() + x];
}

bool HasCluster(const DefectMap& map, uint32_t size, int32_t left, int32_t top, int32_t right,
                int32_t bottom) {
    for (const DefectCluster& c : map.Clusters())
        if (c.size == size && c.left == left && c.top == top && c.right == right &&
            c.bottom == bottom)
            return true;
    return false;
}

// A flat 1000 with defects planted far enough apart that no window holds
// half of them, so every reference stays 1000 and each verdict is known:
// 1.3 x 1000 and 0.6 x 1000 are 1300 and 600 exactly in double, so 1300 and
// 600 pass while 1301 and 599 do not.
TEST(DefectMap, PlantedDefectsGetTheirClassesClustersAndLines) {
    Frame f(40, 1000);
    f.at(5, 100) = 0;
    f.at(15, 200) = 4095; // at the sensor maximum
    f.at(25, 200) = 5000; // above it
    f.at(35, 200) = 4094; // below it, but far over the reference
    f.at(5, 300) = 1300;
    f.at(15, 300) = 1301;
    f.at(25, 300) = 600;
    f.at(35, 300) = 599;
    for (int32_t y = 400; y < 403; ++y)
        for (int32_t x = 10; x < 13; ++x)
            f.at(x, y) = 100;
    f.at(20, 500) = 0; // corners touch: one cluster of two
    f.at(21, 501) = 0;
    f.at(30, 500) = 0; // a pixel apart: two clusters
    f.at(32, 500) = 0;
    for (int32_t y = 0; y <= 752; ++y) // 753 of 1504 rows: more than half
        f.at(38, y) = 0;
    for (int32_t y = 0; y < 752; ++y) // exactly half: not a bad column
        f.at(2, y) = 0;
    for (int32_t x = 0; x < 21; ++x) // 21 of 40: a bad row
        f.at(x + 10, 1000) = 2000;
    for (int32_t x = 0; x < 20; ++x) // exactly half
        f.at(x + 10, 1100) = 2000;
    f.at(20, 1200) = 0;
    const std::vector<uint32_t> noFlat = {f.index(20, 1200), f.index(30, 1200)};

    DefectMapOptions options;
    options.maxLevel = 4095;
    const DefectMap map = Built(f, options, noFlat);
    ASSERT_EQ(map.Width(), 40);

    struct Expect {
        int32_t x, y;
        DefectClass c;
    } expects[] = {
        {5, 100, DefectClass::kDead},
        {15, 200, DefectClass::kSaturated},
        {25, 200, DefectClass::kSaturated},
        {35, 200, DefectClass::kOverResponding},
        {5, 300, DefectClass::kNone},
        {15, 300, DefectClass::kOverResponding},
        {25, 300, DefectClass::kNone},
        {35, 300, DefectClass::kUnderResponding},
        {11, 401, DefectClass::kUnderResponding},
        {20, 1200,
         DefectClass::kNoFlatResponse}, // level 0, but the correction's verdict comes first
        {30, 1200, DefectClass::kNoFlatResponse}, // a normal level
        {0, 0, DefectClass::kNone},
    };
    for (const Expect& e : expects)
        EXPECT_EQ(ClassAt(map, e.x, e.y), e.c) << "at (" << e.x << ", " << e.y << ")";

    EXPECT_EQ(map.Count(DefectClass::kDead), 1u + 2 + 2 + 753 + 752);
    EXPECT_EQ(map.Count(DefectClass::kSaturated), 2u);
    EXPECT_EQ(map.Count(DefectClass::kOverResponding), 2u + 21 + 20);
    EXPECT_EQ(map.Count(DefectClass::kUnderResponding), 1u + 9);
    EXPECT_EQ(map.Count(DefectClass::kNoFlatResponse), 2u);
    EXPECT_EQ(map.Defects(), 1u + 2 + 2 + 753 + 752 + 2 + 43 + 10 + 2);
    EXPECT_EQ(map.Count(DefectClass::kNone), 40u * kRows - map.Defects());
    EXPECT_EQ(map.AtZero(), 1u + 2 + 2 + 753 + 752 + 1);
    EXPECT_EQ(map.AtOrAboveMax(), 2u);

    EXPECT_EQ(map.BadColumns(), std::vector<int32_t>{38});
    EXPECT_EQ(map.BadRows(), std::vector<int32_t>{1000});

    EXPECT_TRUE(HasCluster(map, 9, 10, 400, 12, 402));
    EXPECT_TRUE(HasCluster(map, 2, 20, 500, 21, 501));
    EXPECT_TRUE(HasCluster(map, 1, 30, 500, 30, 500));
    EXPECT_TRUE(HasCluster(map, 1, 32, 500, 32, 500));
    EXPECT_TRUE(HasCluster(map, 753, 38, 0, 38, 752));
    EXPECT_TRUE(HasCluster(map, 21, 10, 1000, 30, 1000));
    // Ten lone pixels, the corner pair, the block, two columns, two rows.
    EXPECT_EQ(map.Clusters().size(), 10u + 1 + 1 + 2 + 2);
    ASSERT_GE(map.Clusters().size(), 2u);
    EXPECT_EQ(map.Clusters()[0].left, 2) << "clusters come in the order of their first pixel";
    EXPECT_EQ(map.Clusters()[1].left, 38);
}

// Saturation is the sensor's: judged on the frame as read, whatever the dark
// and the flat make of a pixel. A flat 1300 as read, 1000 after a dark of 300,
// with one pixel set in both.
TEST(DefectMap, SaturationIsJudgedOnTheFrameAsRead) {
    const struct {
        const char* name;
        uint16_t maxLevel;
        uint16_t asRead, corrected;
        bool noFlat;
        DefectClass want;
    } cases[] = {
        {"65535 under a dark of 300", 65535, 65535, 65235, false, DefectClass::kSaturated},
        {"stuck at 4095 in the dark and the frame", 4095, 4095, 0, false, DefectClass::kSaturated},
        {"saturated where the flat gave no gain", 65535, 65535, 65235, true,
         DefectClass::kSaturated},
        {"lifted to the maximum by the gain", 4095, 3000, 4095, false,
         DefectClass::kOverResponding},
        {"0 after the correction only", 4095, 300, 0, false, DefectClass::kDead},
        {"no gain, not saturated", 4095, 2000, 1700, true, DefectClass::kNoFlatResponse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Frame raw(40, 1300), corrected(40, 1000);
        raw.at(7, 700) = c.asRead;
        corrected.at(7, 700) = c.corrected;
        DefectMapOptions options;
        options.maxLevel = c.maxLevel;
        std::vector<uint32_t> noFlat;
        if (c.noFlat)
            noFlat.push_back(corrected.index(7, 700));
        DefectMap map;
        std::string reason;
        ASSERT_TRUE(map.Build(corrected.levels, raw.levels, options, noFlat, reason)) << reason;
        EXPECT_EQ(ClassAt(map, 7, 700), c.want);
        EXPECT_EQ(map.Defects(), 1u);
        EXPECT_EQ(map.AtOrAboveMax(), c.asRead >= c.maxLevel ? 1u : 0u);
        EXPECT_EQ(map.Count(DefectClass::kSaturated), c.want == DefectClass::kSaturated ? 1u : 0u);
    }
    // A frame as read must cover the image.
    const Frame corrected(40, 1000);
    DefectMap map;
    std::string reason;
    EXPECT_FALSE(map.Build(corrected.levels, std::vector<uint16_t>(40 * kRows - 1, 5),
                           DefectMapOptions(), {}, reason));
    EXPECT_EQ(reason, "the frame as read is smaller than its correction");
    EXPECT_EQ(map.Width(), 0) << "the map as it was";
}

// In a dark frame the reference is a few levels, and a factor of it flags
// plain noise; a deviation in levels replaces both factors.
TEST(DefectMap, DeviationReplacesTheFactorsForDarkFrames) {
    Frame f(30, 10);
    for (int32_t y = 700; y < kRows; ++y)
        for (int32_t x = 0; x < 30; ++x)
            f.at(x, y) = 40;
    f.at(5, 100) = 14;  // over 1.3 x 10, yet only 4 levels off
    f.at(15, 100) = 30; // 20 above: not more than the deviation
    f.at(25, 100) = 31;
    f.at(5, 1000) = 20; // 20 below 40
    f.at(15, 1000) = 19;
    f.at(25, 1000) = 0; // dead comes first

    DefectMapOptions byFactor;
    EXPECT_EQ(ClassAt(Built(f, byFactor), 5, 100), DefectClass::kOverResponding);

    DefectMapOptions options;
    options.deviation = 20;
    const DefectMap map = Built(f, options);
    EXPECT_EQ(ClassAt(map, 5, 100), DefectClass::kNone);
    EXPECT_EQ(ClassAt(map, 15, 100), DefectClass::kNone);
    EXPECT_EQ(ClassAt(map, 25, 100), DefectClass::kOverResponding);
    EXPECT_EQ(ClassAt(map, 5, 1000), DefectClass::kNone);
    EXPECT_EQ(ClassAt(map, 15, 1000), DefectClass::kUnderResponding);
    EXPECT_EQ(ClassAt(map, 25, 1000), DefectClass::kDead);
    EXPECT_EQ(map.Defects(), 3u);

    // A deviation just under a whole number: 2 levels off is more than it,
    // though 10 + 1.9999999999999998 rounds to 12 in double and 40 - it to 38.
    f.at(10, 300) = 12;
    f.at(10, 1200) = 38;
    options.deviation = std::nextafter(2.0, 0.0);
    const DefectMap under2 = Built(f, options);
    EXPECT_EQ(ClassAt(under2, 10, 300), DefectClass::kOverResponding);
    EXPECT_EQ(ClassAt(under2, 10, 1200), DefectClass::kUnderResponding);
    f.at(10, 300) = 11;
    f.at(10, 1200) = 39;
    const DefectMap under2Again = Built(f, options);
    EXPECT_EQ(ClassAt(under2Again, 10, 300), DefectClass::kNone);
    EXPECT_EQ(ClassAt(under2Again, 10, 1200), DefectClass::kNone);
}

TEST(DefectMap, RefusesOptionsItCannotUseAndKeepsTheMapItHad) {
    Frame f(8, 500);
    f.at(3, 3) = 0;
    DefectMap map = Built(f, DefectMapOptions());
    ASSERT_EQ(map.Defects(), 1u);

    struct Case {
        const char* what;
        void (*change)(DefectMapOptions&);
    } cases[] = {
        {"even window", [](DefectMapOptions& o) { o.window = 20; }},
        {"window 1", [](DefectMapOptions& o) { o.window = 1; }},
        {"window 257", [](DefectMapOptions& o) { o.window = 257; }},
        {"over factor 0", [](DefectMapOptions& o) { o.overFactor = 0; }},
        {"negative under factor", [](DefectMapOptions& o) { o.underFactor = -0.6; }},
        {"NaN factor", [](DefectMapOptions& o) { o.overFactor = std::nan(""); }},
        {"negative deviation", [](DefectMapOptions& o) { o.deviation = -1; }},
        {"sensor maximum 0", [](DefectMapOptions& o) { o.maxLevel = 0; }},
        {"fraction above 1", [](DefectMapOptions& o) { o.badLineFraction = 1.5; }},
        {"negative fraction", [](DefectMapOptions& o) { o.badLineFraction = -0.1; }},
        {"no thread", [](DefectMapOptions& o) { o.threads = 0; }},
    };
    const Frame other(8, 0);
    for (const Case& c : cases) {
        DefectMapOptions options;
        c.change(options);
        std::string reason;
        EXPECT_FALSE(DefectMap::ValidOptions(options, reason)) << c.what;
        reason.clear();
        EXPECT_FALSE(map.Build(other.levels, options, reason)) << c.what;
        EXPECT_FALSE(reason.empty()) << c.what;
        EXPECT_EQ(map.Defects(), 1u) << c.what << ": the map held is kept";
    }

    std::string reason;
    EXPECT_FALSE(map.Build(std::vector<uint16_t>(kRows - 1, 0), DefectMapOptions(), reason));
    EXPECT_NE(reason.find("1504 rows"), std::string::npos) << reason;
    EXPECT_FALSE(map.Build(other.levels, DefectMapOptions(), {8 * kRows}, reason));
    EXPECT_NE(reason.find("outside"), std::string::npos) << reason;
    EXPECT_EQ(map.Defects(), 1u);
    EXPECT_EQ(map.Width(), 8);
}

// Pixels after the last whole row belong to no row and are not classed.
TEST(DefectMap, TrailingPixelsLieOutsideTheImage) {
    std::vector<uint16_t> levels(3 * kRows + 2, 800);
    levels[3 * kRows] = 0;
    levels[3 * kRows + 1] = 0;
    DefectMap map;
    std::string reason;
    ASSERT_TRUE(map.Build(levels, DefectMapOptions(), reason)) << reason;
    EXPECT_EQ(map.Width(), 3);
    EXPECT_EQ(map.Classes().size(), 3u * kRows);
    EXPECT_EQ(map.Defects(), 0u);
    EXPECT_EQ(map.AtZero(), 0u);
}

// Clusters found again by union-find over the pixel grid, a method that
// shares nothing with the map's flood fill; sorted for comparison.
std::vector<std::tuple<uint32_t, int32_t, int32_t, int32_t, int32_t>>
OracleClusters(const std::vector<DefectClass>& classes, int32_t width) {
    const size_t n = classes.size();
    std::vector<size_t> parent(n);
    std::iota(parent.begin(), parent.end(), size_t{0});
    auto root = [&](size_t p) {
        while (parent[p] != p)
            p = parent[p] = parent[parent[p]];
        return p;
    };
    auto defect = [&](int32_t x, int32_t y) {
        return x >= 0 && x < width && y >= 0 && y < kRows &&
               classes[static_cast<size_t>(y) * width + x] != DefectClass::kNone;
    };
    // Each pixel joins the neighbours after it in raster order; the ones
    // before it joined it already.
    const int32_t kForward[4][2] = {{1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    for (int32_t y = 0; y < kRows; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (defect(x, y))
                for (const auto& d : kForward)
                    if (defect(x + d[0], y + d[1]))
                        parent[root(static_cast<size_t>(y) * width + x)] =
                            root(static_cast<size_t>(y + d[1]) * width + x + d[0]);
    std::vector<std::tuple<uint32_t, int32_t, int32_t, int32_t, int32_t>> byRoot(n);
    std::vector<bool> used(n);
    for (int32_t y = 0; y < kRows; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if (!defect(x, y))
                continue;
            const size_t r = root(static_cast<size_t>(y) * width + x);
            auto& [size, left, top, right, bottom] = byRoot[r];
            if (!used[r]) {
                used[r] = true;
                left = right = x;
                top = bottom = y;
            }
            ++size;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    std::vector<std::tuple<uint32_t, int32_t, int32_t, int32_t, int32_t>> clusters;
    for (size_t r = 0; r < n; ++r)
        if (used[r])
            clusters.push_back(byRoot[r]);
    std::sort(clusters.begin(), clusters.end());
    return clusters;
}

// `asRead` is the level before any correction, on which saturation is judged.
DefectClass OracleClass(uint16_t asRead, uint16_t level, uint16_t reference,
                        const DefectMapOptions& o) {
    if (asRead >= o.maxLevel)
        return DefectClass::kSaturated;
    if (level == 0)
        return DefectClass::kDead;
    if (o.deviation) {
        if (std::fabs(double(level) - reference) > *o.deviation)
            return level > reference ? DefectClass::kOverResponding : DefectClass::kUnderResponding;
        return DefectClass::kNone;
    }
    if (level > o.overFactor * reference)
        return DefectClass::kOverResponding;
    if (level < o.underFactor * reference)
        return DefectClass::kUnderResponding;
    return DefectClass::kNone;
}

struct Case {
    const char* name;
    int32_t width;
    int32_t window;
    bool deviation;
    // The frame is a correction: the map is given the frame as read as well,
    // with other pixels at the maximum than the corrected one.
    bool corrected = false;
    double over = 1.3;
    double under = 0.6;
    uint16_t lowest = 1700; // the noise's levels
    uint16_t highest = 2300;
    uint16_t maxLevel = 4095;
    double deviationLevels = 250;
};

class DefectMapAgainstOracle : public ::testing::TestWithParam<Case> {};

// Noisy frames around 2000 with about one pixel in fifty planted at 0,
// 4095, far over or far under, so clusters of every shape form by chance;
// widths below the window clip every window. A corrected frame's raw frame
// has about one pixel in seventy at or above 4095 elsewhere, and its 4095s
// lie below the maximum as read (a gain lifted them).
TEST_P(DefectMapAgainstOracle, MapMatchesTheDefinitionOnEveryThreadCount) {
    const Case& c = GetParam();
    const size_t n = static_cast<size_t>(c.width) * kRows;
    std::vector<uint16_t> levels = RandomLevels(n, c.lowest, c.highest, 21);
    const std::vector<uint16_t> plant = RandomLevels(n, 0, 199, 22);
    const uint16_t planted[] = {0, 4095, 3500, 800};
    for (size_t i = 0; i < n; ++i)
        if (plant[i] < 4)
            levels[i] = planted[plant[i]];
    DefectMapOptions options;
    options.window = c.window;
    options.maxLevel = c.maxLevel;
    options.overFactor = c.over;
    options.underFactor = c.under;
    if (c.deviation)
        options.deviation = c.deviationLevels;
    std::vector<uint32_t> noFlat;
    for (size_t i = 0; i < n; i += 997)
        noFlat.push_back(static_cast<uint32_t>(i));
    // Saturated as read where the correction left no gain: saturation wins.
    levels[std::min<size_t>(997 * 3, n - 1)] = 4095;
    std::vector<uint16_t> raw = levels;
    if (c.corrected) {
        const std::vector<uint16_t> more = RandomLevels(n, 0, 199, 23);
        for (size_t i = 0; i < n; ++i) {
            if (raw[i] == 4095)
                raw[i] = 3000;
            if (more[i] < 3)
                raw[i] = static_cast<uint16_t>(4095 + more[i] * 30000);
        }
        raw[std::min<size_t>(997 * 5, n - 1)] = 4095;
    }

    const std::vector<uint16_t> references = OracleMedians(levels, c.width, kRows, c.window);
    std::vector<DefectClass> classes(n);
    for (size_t i = 0; i < n; ++i)
        classes[i] = OracleClass(raw[i], levels[i], references[i], options);
    for (uint32_t i : noFlat)
        if (raw[i] < options.maxLevel)
            classes[i] = DefectClass::kNoFlatResponse;
    std::vector<uint32_t> perRow(kRows), perColumn(static_cast<size_t>(c.width));
    for (size_t i = 0; i < n; ++i) {
        perRow[i / c.width] += classes[i] != DefectClass::kNone;
        perColumn[i % c.width] += classes[i] != DefectClass::kNone;
    }
    std::vector<int32_t> badRows, badColumns;
    for (int32_t y = 0; y < kRows; ++y)
        if (perRow[y] > 0.5 * c.width)
            badRows.push_back(y);
    for (int32_t x = 0; x < c.width; ++x)
        if (perColumn[x] > 0.5 * kRows)
            badColumns.push_back(x);
    const auto clusters = OracleClusters(classes, c.width);

    // Two threads take the plain code, the others AVX2 where there is one.
    for (int32_t threads : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        options.threads = threads;
        CountingBand::UsePlainCodeOnly(threads == 2);
        DefectMap map;
        std::string reason;
        ASSERT_TRUE(c.corrected ? map.Build(levels, raw, options, noFlat, reason)
                                : map.Build(levels, options, noFlat, reason))
            << reason;
        EXPECT_EQ(map.AtOrAboveMax(),
                  static_cast<uint32_t>(std::count_if(
                      raw.begin(), raw.end(), [&](uint16_t v) { return v >= c.maxLevel; })));
        std::vector<uint16_t> defectReferences;
        for (uint32_t i : map.DefectPixels())
            defectReferences.push_back(references[i]);
        ASSERT_EQ(FirstDifference(map.DefectReferences(), defectReferences), -1);
        const auto differs = std::mismatch(classes.begin(), classes.end(), map.Classes().begin());
        EXPECT_TRUE(differs.first == classes.end())
            << "first differing class at pixel " << (differs.first - classes.begin());
        for (size_t k = 0; k < kDefectClasses; ++k)
            EXPECT_EQ(
                map.Count(DefectClass(k)),
                static_cast<uint32_t>(std::count(classes.begin(), classes.end(), DefectClass(k))))
                << "class " << k;
        EXPECT_EQ(map.BadRows(), badRows);
        EXPECT_EQ(map.BadColumns(), badColumns);
        std::vector<std::tuple<uint32_t, int32_t, int32_t, int32_t, int32_t>> found;
        for (const DefectCluster& k : map.Clusters())
            found.emplace_back(k.size, k.left, k.top, k.right, k.bottom);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, clusters);
        // Each pixel's cluster number: 0 for no defect, else the cluster its
        // pixels, box and the order of first pixels describe.
        std::vector<uint32_t> numbers;
        ASSERT_TRUE(map.ClusterNumbers(numbers));
        ASSERT_EQ(numbers.size(), n);
        std::vector<DefectCluster> renumbered(map.Clusters().size());
        size_t seen = 0;
        for (size_t i = 0; i < n; ++i) {
            ASSERT_EQ(numbers[i] == 0, classes[i] == DefectClass::kNone) << "pixel " << i;
            if (numbers[i] == 0)
                continue;
            ASSERT_LE(numbers[i], renumbered.size());
            DefectCluster& k = renumbered[numbers[i] - 1];
            const int32_t x = static_cast<int32_t>(i % c.width),
                          y = static_cast<int32_t>(i / c.width);
            if (k.size == 0) {
                ASSERT_EQ(numbers[i], ++seen) << "numbered by first pixel";
                k.left = k.right = x;
                k.top = k.bottom = y;
            }
            ++k.size;
            k.left = std::min(k.left, x);
            k.right = std::max(k.right, x);
            k.top = std::min(k.top, y);
            k.bottom = std::max(k.bottom, y);
        }
        // The defects' own numbers are those of their pixels, in raster order.
        std::vector<uint32_t> ofDefects, expectedOfDefects;
        ASSERT_TRUE(map.DefectClusterNumbers(ofDefects));
        for (uint32_t number : numbers)
            if (number != 0)
                expectedOfDefects.push_back(number);
        EXPECT_EQ(ofDefects, expectedOfDefects);
        for (size_t k = 0; k < renumbered.size(); ++k) {
            const DefectCluster& want = map.Clusters()[k];
            const DefectCluster& got = renumbered[k];
            EXPECT_EQ(std::tie(got.size, got.left, got.top, got.right, got.bottom),
                      std::tie(want.size, want.left, want.top, want.right, want.bottom))
                << "cluster " << k + 1;
        }
    }
    CountingBand::UsePlainCodeOnly(false);
}

const Case kCases[] = {
    {"Width1", 1, 21, false},
    {"Width7", 7, 21, false},
    {"Width48", 48, 21, false},
    {"Width48Deviation", 48, 21, true},
    {"Width30K5", 30, 5, false},
    {"Width48Corrected", 48, 21, false, true},
    {"Width7CorrectedDeviation", 7, 21, true, true},
    // The largest window whose medians are counted, and the smallest that
    // is not: its sides come from the medians themselves.
    {"Width48K31", 48, 31, false},
    {"Width48K33", 48, 33, false},
    // Almost every pixel over or under: the bands' medians are found at once.
    {"Width48Dense", 48, 21, false, false, 1.0, 1.0},
    // The ends of the level tables: 0.001 of any reference is under 66, and
    // 50 times it is over 65535 from 1311 on.
    {"Width40Wide", 40, 21, false, false, 0.001, 50.0, 0, 65535, 65535},
    {"Width40WideDeviation0", 40, 21, true, false, 1.3, 0.6, 0, 65535, 65535, 0.0},
    {"Width40K3Deviation", 40, 3, true, false, 1.3, 0.6, 1700, 2300, 4095, 30.5},
};

INSTANTIATE_TEST_SUITE_P(Frames, DefectMapAgainstOracle, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
