#include "Profiles.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LevelImage.h"
#include "PixelSpan.h"

namespace {

using Image = LevelImage;

// Level 100 + 10 x + 1000 y on 8 x 6: linear in both directions, so the
// bilinear level anywhere inside is the same formula at fractional x and y,
// and no pixel is 0, the level of points far outside.
Image Plane() {
    return Image::Of(8, 6, [](int32_t x, int32_t y) { return 100 + 10 * x + 1000 * y; });
}

double PlaneAt(double x, double y) {
    return 100 + 10 * x + 1000 * y;
}

void ExpectValues(const std::vector<double>& want, const std::vector<double>& got) {
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_DOUBLE_EQ(want[i], got[i]) << "sample " << i;
}

TEST(Profiles, RectangleMeansPerColumnAndPerRow) {
    const Image plane = Plane();
    // Column means over rows 0 .. 5 are 100 + 10 x + 2500; row means over
    // columns 0 .. 7 are 100 + 35 + 1000 y.
    ExpectValues({2600, 2610, 2620, 2630, 2640, 2650, 2660, 2670},
                 Profiles::ColumnProfile(plane.span(), {0, 0, 8, 6}));
    ExpectValues({135, 1135, 2135, 3135, 4135, 5135},
                 Profiles::RowProfile(plane.span(), {0, 0, 8, 6}));
    // Two rows give a half-way mean: (1110 + 2110) / 2 for column 1.
    ExpectValues({1610, 1620}, Profiles::ColumnProfile(plane.span(), {1, 1, 2, 2}));
    ExpectValues({1115, 2115}, Profiles::RowProfile(plane.span(), {1, 1, 2, 2}));
    // Clipped to columns 0, 1 of rows 4, 5.
    ExpectValues({4600, 4610}, Profiles::ColumnProfile(plane.span(), {-3, 4, 5, 9}));
    ExpectValues({4105, 5105}, Profiles::RowProfile(plane.span(), {-3, 4, 5, 9}));

    EXPECT_TRUE(Profiles::ColumnProfile(plane.span(), {8, 0, 2, 2}).empty());
    EXPECT_TRUE(Profiles::RowProfile(plane.span(), {0, -2, 2, 2}).empty());
    EXPECT_TRUE(Profiles::ColumnProfile(PixelSpan(), {0, 0, 2, 2}).empty());
}

// Taller and wider than one 32-bit sum of 65535s holds: a column of 70000
// rows sums to 4.6e9, a row of 70000 columns likewise.
TEST(Profiles, MeansOfLongColumnsAndRowsDoNotWrap) {
    const Image tall{std::vector<uint16_t>(2u * 70000u, 65535), 2, 70000};
    ExpectValues({65535, 65535}, Profiles::ColumnProfile(tall.span(), {0, 0, 2, 70000}));
    const Image wide{std::vector<uint16_t>(70000u * 2u, 65535), 70000, 2};
    ExpectValues({65535, 65535}, Profiles::RowProfile(wide.span(), {0, 0, 70000, 2}));
}

struct LineCase {
    const char* name;
    double x1, y1, x2, y2;
    std::vector<double> want;
};

std::ostream& operator<<(std::ostream& os, const LineCase& c) {
    return os << c.name;
}

const LineCase kLines[] = {
    {"horizontal", 0, 0, 4, 0, {100, 110, 120, 130, 140}},
    {"vertical", 2, 1, 2, 4, {1120, 2120, 3120, 4120}},
    // Length 4.24 gives 4 steps of 0.75 in x and y.
    {"diagonal",
     1,
     1,
     4,
     4,
     {PlaneAt(1, 1), PlaneAt(1.75, 1.75), PlaneAt(2.5, 2.5), PlaneAt(3.25, 3.25), PlaneAt(4, 4)}},
    // Length 3.5 rounds up to 4 steps of 0.875.
    {"subPixelEnds",
     0.25,
     1.25,
     3.75,
     1.25,
     {PlaneAt(0.25, 1.25), PlaneAt(1.125, 1.25), PlaneAt(2, 1.25), PlaneAt(2.875, 1.25),
      PlaneAt(3.75, 1.25)}},
    {"roundsDown", 0, 0, 2.4, 0, {PlaneAt(0, 0), PlaneAt(1.2, 0), PlaneAt(2.4, 0)}},
    {"roundsUp",
     0,
     0,
     2.6,
     0,
     {PlaneAt(0, 0), PlaneAt(2.6 / 3, 0), PlaneAt(5.2 / 3, 0), PlaneAt(2.6, 0)}},
    {"point", 2, 2, 2, 2, {2120}},
    {"backwards", 3, 0.5, 1, 0.5, {PlaneAt(3, 0.5), PlaneAt(2, 0.5), PlaneAt(1, 0.5)}},
    // Past the last column the edge column holds for up to one pixel, then 0.
    {"offTheRightEdge", 5, 0.5, 9, 0.5, {PlaneAt(5, 0.5), PlaneAt(6, 0.5), PlaneAt(7, 0.5), 0, 0}},
    {"offTheTop", 0.5, -2, 0.5, 1, {0, PlaneAt(0.5, 0), PlaneAt(0.5, 0), PlaneAt(0.5, 1)}},
    // Rounded lengths equal to the width or the height: one sample short.
    {"wholeRow",
     0,
     0.5,
     8,
     0.5,
     {PlaneAt(0, 0.5), PlaneAt(1, 0.5), PlaneAt(2, 0.5), PlaneAt(3, 0.5), PlaneAt(4, 0.5),
      PlaneAt(5, 0.5), PlaneAt(6, 0.5), PlaneAt(7, 0.5)}},
    {"wholeRowRounded",
     0,
     0,
     8.4,
     0,
     {PlaneAt(0, 0), PlaneAt(1.05, 0), PlaneAt(2.1, 0), PlaneAt(3.15, 0), PlaneAt(4.2, 0),
      PlaneAt(5.25, 0), PlaneAt(6.3, 0), PlaneAt(7, 0)}},
    {"wholeColumn", 1, 0, 1, 6, {110, 1110, 2110, 3110, 4110, 5110}},
    {"rowOfWidthLessOne", 0, 0, 7, 0, {100, 110, 120, 130, 140, 150, 160, 170}},
    {"slantedAcross",
     0,
     0,
     8,
     1,
     {PlaneAt(0, 0), PlaneAt(1, 0.125), PlaneAt(2, 0.25), PlaneAt(3, 0.375), PlaneAt(4, 0.5),
      PlaneAt(5, 0.625), PlaneAt(6, 0.75), PlaneAt(7, 0.875), 0}},
};

class LineProfileCase : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineProfileCase, SamplesTheLineAsImageJDoes) {
    const LineCase& c = GetParam();
    const Image plane = Plane();
    ExpectValues(c.want, Profiles::LineProfile(plane.span(), c.x1, c.y1, c.x2, c.y2));
}

INSTANTIATE_TEST_SUITE_P(Cases, LineProfileCase, ::testing::ValuesIn(kLines),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Profiles, InterpolationAtTheEdges) {
    const Image plane = Plane();
    const PixelSpan s = plane.span();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct {
        double x, y, want;
    } const points[] = {
        {2, 3, 3120},  {2.25, 3, 3122.5}, {0.5, 0.5, 605},   {6.5, 0, 165}, {7, 0, 170},
        {7.5, 0, 170}, {7.99, 0.5, 670},  {-0.5, 0, 100},    {-1, 1, 1100}, {-1.001, 1, 0},
        {8, 0, 0},     {0, 5.5, 5100},    {0.5, 5.99, 5105}, {0, 6, 0},     {0.5, -0.5, 105},
        {0, -1.5, 0},  {nan, 1, 0},       {1, nan, 0},
    };
    for (const auto& p : points)
        EXPECT_DOUBLE_EQ(p.want, Profiles::InterpolatedLevel(s, p.x, p.y)) << p.x << ", " << p.y;
    EXPECT_EQ(0.0, Profiles::InterpolatedLevel(PixelSpan(), 0, 0));

    // A single column takes its level across, whatever the fraction.
    const Image column{{10, 30}, 1, 2};
    EXPECT_DOUBLE_EQ(20, Profiles::InterpolatedLevel(column.span(), 0.75, 0.5));
}

TEST(Profiles, NoLineProfileForCoordinatesItCannotSample) {
    const Image plane = Plane();
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(Profiles::LineProfile(plane.span(), nan, 0, 3, 0).empty());
    EXPECT_TRUE(Profiles::LineProfile(plane.span(), 0, 0, 3, inf).empty());
    EXPECT_TRUE(Profiles::LineProfile(plane.span(), 0, 0, Profiles::kMaxLineLength + 1, 0).empty());
    EXPECT_TRUE(Profiles::LineProfile(PixelSpan(), 0, 0, 3, 0).empty());
    // No longer than the 8 x 6 image's diagonal, 10: samples beyond it would
    // all lie outside the image.
    EXPECT_EQ(Profiles::LongestLine(plane.span()), 10.0);
    EXPECT_EQ(Profiles::LongestLine(PixelSpan()), 0.0);
    EXPECT_EQ(Profiles::LineProfile(plane.span(), -1, -1, 7, 5).size(), 11u);
    EXPECT_TRUE(Profiles::LineProfile(plane.span(), -1, -1, 7, 5.01).empty());
    EXPECT_TRUE(Profiles::LineProfile(plane.span(), 0, 0, 0, 10.5).empty());
    // A line far outside still has its samples, all 0.
    EXPECT_EQ(std::vector<double>(4, 0.0), Profiles::LineProfile(plane.span(), 100, 100, 103, 100));
}

} // namespace

namespace {

// Every digit a double needs, no exponent; the CSV has its header, the
// clipboard lines none.
TEST(Profiles, TableInFullInBothFormats) {
    const std::vector<double> values = {1144.5, 0.1, 2.0 / 3.0, 65535};
    EXPECT_EQ("index,value\n7,1144.5\n8,0.1\n9,0.6666666666666666\n10,65535\n",
              Profiles::Table(values, 7, Profiles::Format::kCsv));
    EXPECT_EQ("0\t1144.5\n1\t0.1\n2\t0.6666666666666666\n3\t65535\n",
              Profiles::Table(values, 0, Profiles::Format::kTabs));
    EXPECT_EQ("index,value\n", Profiles::Table({}, 0, Profiles::Format::kCsv));
}

} // namespace
