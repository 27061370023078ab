#include "FlatFieldCorrection.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CalibrationOracle.h"
#include "CalibrationReference.h"
#include "DefectMap.h"
#include "DentalRAWReader.h"
#include "TempDir.h"

namespace {

constexpr int32_t kRows = 1504;

struct Frame {
    int32_t width;
    std::vector<uint16_t> levels;

    explicit Frame(int32_t w, uint16_t level = 0)
        : width(w), levels(static_cast<size_t>(w) * kRows, level) {}
    uint16_t& at(int32_t x, int32_t y) { return levels[static_cast<size_t>(y) * width + x]; }
    uint32_t index(int32_t x, int32_t y) const { return static_cast<uint32_t>(y * width + x); }
};

CalibrationReference ReferenceOf(const std::vector<Frame>& frames) {
    CalibrationReference reference;
    std::string reason;
    for (const Frame& f : frames)
        EXPECT_TRUE(reference.Add(f.levels, reason)) << reason;
    return reference;
}

// Written to disk and read back through the reader, as the program gets
// its frames.
std::vector<uint16_t> ThroughFile(const TempDir& dir, const std::string& name, const Frame& f) {
    DentalRAWReader reader;
    EXPECT_TRUE(reader.Load(dir.writeLevels(name, f.levels))) << reader.LastFailure();
    return reader.Pixels();
}

// A ramp dark (two frames, mean ramp + 1) and a flat 200 above it, with
// planted gains 100 and 300 in pairs, so m stays 200 exactly, and two pixels
// where F - D is 0 and -5. The raw frame is 5 x (F - D) above the dark, which
// the correction turns into 1000 everywhere, a hot and a dead pixel and one
// that overflows apart; the defect map of the result finds those.
TEST(FlatFieldCorrection, RampReferencesWithPlantedPixels) {
    const int32_t width = 8;
    Frame dark1(width), dark2(width), gain(width, 200);
    for (int32_t y = 0; y < kRows; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            dark1.at(x, y) = static_cast<uint16_t>(100 + 3 * x + y % 7);
            dark2.at(x, y) = static_cast<uint16_t>(dark1.at(x, y) + 2);
        }
    }
    gain.at(1, 10) = 100; // an under-responding pixel of the flat
    gain.at(2, 10) = 300;
    gain.at(7, 50) = 100;
    gain.at(0, 50) = 300;
    Frame flat1(width), flat2(width), raw(width);
    std::vector<int> responseAt(static_cast<size_t>(width) * kRows);
    for (int32_t y = 0; y < kRows; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const int d = dark1.at(x, y) + 1;
            const int g = gain.at(x, y);
            flat1.at(x, y) = static_cast<uint16_t>(dark1.at(x, y) + g);
            flat2.at(x, y) = static_cast<uint16_t>(dark2.at(x, y) + g);
            raw.at(x, y) = static_cast<uint16_t>(d + 5 * g);
        }
    }
    // F - D = 0 and -5: no gain; raw 7 above the dark.
    flat1.at(3, 20) = dark1.at(3, 20);
    flat2.at(3, 20) = dark2.at(3, 20);
    flat1.at(4, 20) = static_cast<uint16_t>(dark1.at(4, 20) - 5);
    flat2.at(4, 20) = static_cast<uint16_t>(dark2.at(4, 20) - 5);
    raw.at(3, 20) = static_cast<uint16_t>(dark1.at(3, 20) + 1 + 7);
    raw.at(4, 20) = static_cast<uint16_t>(dark1.at(4, 20) + 1 + 7);
    raw.at(5, 30) = static_cast<uint16_t>(raw.at(5, 30) + 1500); // hot: 2500
    raw.at(6, 40) = 0;                                           // below the dark: clamped to 0
    raw.at(7, 50) = static_cast<uint16_t>(dark1.at(7, 50) + 1 + 40000); // 80000: clamped to 65535

    TempDir dir;
    std::vector<Frame> darks = {dark1, dark2}, flats = {flat1, flat2};
    for (size_t i = 0; i < 2; ++i) {
        darks[i].levels = ThroughFile(dir, "dark" + std::to_string(i) + ".raw", darks[i]);
        flats[i].levels = ThroughFile(dir, "flat" + std::to_string(i) + ".raw", flats[i]);
    }
    FlatFieldCorrection correction;
    std::string reason;
    ASSERT_TRUE(correction.Prepare(ReferenceOf(darks), ReferenceOf(flats), reason)) << reason;
    EXPECT_EQ(correction.FlatMean(), 200.0);
    EXPECT_EQ(correction.NoFlatResponse(),
              (std::vector<uint32_t>{raw.index(3, 20), raw.index(4, 20)}));

    CorrectedFrame out;
    ASSERT_TRUE(correction.Apply(ThroughFile(dir, "raw.raw", raw), out, reason)) << reason;
    ASSERT_EQ(out.width, width);
    ASSERT_EQ(out.pixels.size(), raw.levels.size());
    EXPECT_EQ(out.clampedLow, 1u);
    EXPECT_EQ(out.clampedHigh, 1u);
    Frame expected(width, 1000);
    expected.at(3, 20) = 7;
    expected.at(4, 20) = 7;
    expected.at(5, 30) = 2500;
    expected.at(6, 40) = 0;
    expected.at(7, 50) = 65535;
    const long at = FirstDifference(out.pixels, expected.levels);
    EXPECT_EQ(at, -1) << "at (" << at % width << ", " << at / width << "): " << out.pixels[at]
                      << ", expected " << expected.levels[at];

    // The map of the corrected frame: the flat's weak and strong pixels are
    // corrected away, the raw frame's defects and the pixels without flat
    // response remain.
    DefectMap map;
    ASSERT_TRUE(map.Build(out.pixels, DefectMapOptions(), correction.NoFlatResponse(), reason))
        << reason;
    auto classAt = [&](int32_t x, int32_t y) { return map.Classes()[raw.index(x, y)]; };
    EXPECT_EQ(classAt(1, 10), DefectClass::kNone);
    EXPECT_EQ(classAt(2, 10), DefectClass::kNone);
    EXPECT_EQ(classAt(3, 20), DefectClass::kNoFlatResponse);
    EXPECT_EQ(classAt(4, 20), DefectClass::kNoFlatResponse);
    EXPECT_EQ(classAt(5, 30), DefectClass::kOverResponding);
    EXPECT_EQ(classAt(6, 40), DefectClass::kDead);
    EXPECT_EQ(classAt(7, 50), DefectClass::kSaturated);
    EXPECT_EQ(map.Defects(), 5u);

    // Given the frame as read, saturation is judged there: the gain lifted
    // (7, 50) to 65535, but the sensor gave it 40122, and no pixel of the
    // frame as read is at 65535.
    EXPECT_EQ(out.saturatedAsRead, 0u);
    DefectMap asRead;
    ASSERT_TRUE(asRead.Build(out.pixels, raw.levels, DefectMapOptions(),
                             correction.NoFlatResponse(), reason))
        << reason;
    EXPECT_EQ(asRead.Classes()[raw.index(7, 50)], DefectClass::kOverResponding);
    EXPECT_EQ(asRead.Count(DefectClass::kSaturated), 0u);
    EXPECT_EQ(asRead.Defects(), 5u);
    raw.at(0, 60) = 65535;
    ASSERT_TRUE(correction.Apply(raw.levels, out, reason)) << reason;
    EXPECT_EQ(out.saturatedAsRead, 1u)
        << "at 65535 as read, " << out.pixels[raw.index(0, 60)] << " corrected";
}

// With a dark of four frames the mean falls on quarters and halves, and
// without a flat C = R - D: every pixel of a one-column frame is a case.
TEST(FlatFieldCorrection, RoundsHalvesUpAndCountsClamps) {
    struct Case {
        uint16_t darks[4];
        uint16_t raw;
        uint16_t corrected;
    } cases[] = {
        {{100, 101, 100, 101}, 108, 8}, //  7.5
        {{100, 101, 100, 101}, 103, 3}, //  2.5: up, not to the even 2
        {{100, 101, 100, 101}, 100, 0}, // -0.5 rounds up to 0: no clamp
        {{100, 101, 100, 101}, 99, 0},  // -1.5 rounds to -1: clamped
        {{100, 100, 100, 101}, 103, 3}, //  2.75
        {{100, 101, 101, 101}, 103, 2}, //  2.25
        {{0, 0, 0, 1}, 0, 0},           // -0.25
        {{0, 0, 0, 0}, 65535, 65535},   // the top level itself: no clamp
        {{0, 1, 0, 1}, 65535, 65535},   // 65534.5 rounds up to the top: no clamp
    };
    std::vector<Frame> darks(4, Frame(1));
    Frame raw(1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        for (size_t f = 0; f < 4; ++f)
            darks[f].levels[i] = cases[i].darks[f];
        raw.levels[i] = cases[i].raw;
    }
    FlatFieldCorrection correction;
    std::string reason;
    ASSERT_TRUE(correction.Prepare(ReferenceOf(darks), CalibrationReference(), reason));
    EXPECT_TRUE(correction.HasDark());
    EXPECT_FALSE(correction.HasFlat());
    EXPECT_TRUE(correction.NoFlatResponse().empty());
    CorrectedFrame out;
    ASSERT_TRUE(correction.Apply(raw.levels, out, reason)) << reason;
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(out.pixels[i], cases[i].corrected) << "case " << i;
    EXPECT_EQ(out.clampedLow, 1u);
    EXPECT_EQ(out.clampedHigh, 0u);
}

// Without a dark D = 0, so C = R * m / F; without either reference C = R.
TEST(FlatFieldCorrection, MissingReferencesLeaveTheirTermsOut) {
    Frame flat(2, 400), raw(2, 300);
    flat.at(1, 0) = 200; // m = (400 * 3007 + 200) / 3008
    raw.at(1, 0) = 1000;
    FlatFieldCorrection correction;
    std::string reason;
    ASSERT_TRUE(correction.Prepare(CalibrationReference(), ReferenceOf({flat}), reason));
    const double m = (400.0 * (2 * kRows - 1) + 200) / (2 * kRows);
    EXPECT_DOUBLE_EQ(correction.FlatMean(), m);
    CorrectedFrame out;
    ASSERT_TRUE(correction.Apply(raw.levels, out, reason)) << reason;
    EXPECT_EQ(out.pixels[0], static_cast<uint16_t>(std::floor(300 * m / 400 + 0.5)));
    EXPECT_EQ(out.pixels[1], static_cast<uint16_t>(std::floor(1000 * m / 200 + 0.5)));

    FlatFieldCorrection none;
    ASSERT_TRUE(none.Prepare(CalibrationReference(), CalibrationReference(), reason));
    EXPECT_EQ(none.Width(), 0);
    const std::vector<uint16_t> anyWidth = RandomLevels(5 * kRows + 3, 0, 65535, 41);
    ASSERT_TRUE(none.Apply(anyWidth, out, reason)) << reason;
    EXPECT_EQ(out.width, 5);
    EXPECT_EQ(out.pixels, std::vector<uint16_t>(anyWidth.begin(), anyWidth.begin() + 5 * kRows));
    EXPECT_EQ(out.clampedLow + out.clampedHigh, 0u);

    // A narrower frame into the same output reuses its store.
    const std::vector<uint16_t> narrow = RandomLevels(kRows, 0, 65535, 42);
    ASSERT_TRUE(none.Apply(narrow, out, reason)) << reason;
    EXPECT_EQ(out.width, 1);
    EXPECT_EQ(out.pixels, narrow);
}

TEST(FlatFieldCorrection, FramesOfAnotherSizeAreRefusedAndNothingChanges) {
    FlatFieldCorrection correction;
    std::string reason;
    const CalibrationReference dark4 = ReferenceOf({Frame(4, 10)});
    ASSERT_TRUE(correction.Prepare(dark4, ReferenceOf({Frame(4, 50)}), reason));

    EXPECT_FALSE(correction.Prepare(dark4, ReferenceOf({Frame(5, 50)}), reason));
    EXPECT_EQ(reason, "the dark reference is 4 pixels wide, the flat reference 5");
    EXPECT_EQ(correction.Width(), 4) << "the references prepared before are kept";
    EXPECT_EQ(correction.FlatMean(), 40.0);

    CorrectedFrame out;
    out.width = 99;
    EXPECT_FALSE(correction.Apply(Frame(5, 100).levels, out, reason));
    EXPECT_EQ(reason, "the frame is 5 pixels wide, the references 4");
    EXPECT_FALSE(correction.Apply(std::vector<uint16_t>(kRows - 1), out, reason));
    EXPECT_NE(reason.find("1504 rows"), std::string::npos) << reason;
    EXPECT_EQ(out.width, 99) << "untouched";
    EXPECT_TRUE(out.pixels.empty());
}

// From the definition, pixel by pixel: D and F as sum / count, m summed
// over F - D > 0 in raster order, C = (R - D) * m / (F - D) rounded with
// floor(C + 0.5). The frames are noise over wide ranges, so about a
// quarter of the pixels have no flat response and many clamp at both ends.
TEST(FlatFieldCorrection, MatchesTheDefinitionOnNoisyFrames) {
    for (int32_t width : {1, 13}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        const size_t n = static_cast<size_t>(width) * kRows;
        std::vector<Frame> darks(3, Frame(width)), flats(2, Frame(width));
        for (size_t f = 0; f < darks.size(); ++f)
            darks[f].levels = RandomLevels(n, 0, 6000, 50 + f);
        for (size_t f = 0; f < flats.size(); ++f)
            flats[f].levels = RandomLevels(n, 1000, 7000, 60 + f);
        Frame raw(width);
        raw.levels = RandomLevels(n, 0, 65535, 70);

        std::vector<double> d(n), fd(n);
        double sum = 0;
        size_t responding = 0;
        std::vector<uint32_t> noResponse;
        for (size_t i = 0; i < n; ++i) {
            d[i] = (double(darks[0].levels[i]) + darks[1].levels[i] + darks[2].levels[i]) / 3;
            fd[i] = (double(flats[0].levels[i]) + flats[1].levels[i]) / 2 - d[i];
            if (fd[i] > 0) {
                sum += fd[i];
                ++responding;
            } else {
                noResponse.push_back(static_cast<uint32_t>(i));
            }
        }
        const double m = sum / responding;
        std::vector<uint16_t> expected(n);
        uint32_t low = 0, high = 0;
        for (size_t i = 0; i < n; ++i) {
            double c = raw.levels[i] - d[i];
            if (fd[i] > 0)
                c = c * m / fd[i];
            const double rounded = std::floor(c + 0.5);
            low += rounded < 0;
            high += rounded > 65535;
            expected[i] = static_cast<uint16_t>(std::min(65535.0, std::max(0.0, rounded)));
        }
        ASSERT_GT(noResponse.size(), n / 10);
        ASSERT_GT(low, 0u);
        ASSERT_GT(high, 0u);

        FlatFieldCorrection correction;
        std::string reason;
        ASSERT_TRUE(correction.Prepare(ReferenceOf(darks), ReferenceOf(flats), reason));
        EXPECT_EQ(correction.FlatMean(), m);
        EXPECT_EQ(correction.NoFlatResponse(), noResponse);
        CorrectedFrame out;
        ASSERT_TRUE(correction.Apply(raw.levels, out, reason)) << reason;
        const long at = FirstDifference(out.pixels, expected);
        EXPECT_EQ(at, -1) << "at pixel " << at << ": " << out.pixels[at] << ", expected "
                          << expected[at];
        EXPECT_EQ(out.clampedLow, low);
        EXPECT_EQ(out.clampedHigh, high);
    }
}

} // namespace
