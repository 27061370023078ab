/*
 * Tests how MeasurementRow writes one region's figures as a header and a row in comma-separated or
 * tab-separated form. The checks cover field order, numbers in fixed notation with just the digits
 * needed to read back the same double, quoting of the file name, and empty fields for figures that
 * are absent. Row builds a filled row by hand, and RegionStatistics::Of feeds real measurements
 * through MeasurementRow::Of. Fields splits a written line back into its fields so the figures can
 * be parsed and compared.
 */
#include "MeasurementRow.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PixelSpan.h"
#include "RegionStatistics.h"

namespace {

using Format = MeasurementRow::Format;

// A fixed row whose figures give the tail "10,20,30,40,1200,19.5,0.1,0,65535,20,195" that the
// header, format and quoting tests expect after the file name.
MeasurementRow Row(const std::string& file) {
    MeasurementRow r;
    r.file = file;
    r.region = {10, 20, 30, 40};
    r.n = 1200;
    r.mean = 19.5;
    r.sd = 0.1;
    r.min = 0;
    r.max = 65535;
    r.median = 20;
    r.snr = 195;
    return r;
}

// Splits one line of unquoted fields (it keeps empty ones).
std::vector<std::string> Fields(std::string line, char separator) {
    // Every written row ends in a newline; dropping it keeps it out of the last field.
    EXPECT_EQ(line.back(), '\n');
    line.pop_back();
    std::vector<std::string> fields;
    size_t start = 0;
    // Each separator closes the field before it, and the text after the last separator is pushed
    // at the end, so "a,,b" gives three fields and a trailing separator gives a trailing empty
    // field.
    for (size_t end; (end = line.find(separator, start)) != std::string::npos; start = end + 1)
        fields.push_back(line.substr(start, end - start));
    fields.push_back(line.substr(start));
    return fields;
}

TEST(MeasurementRow, HeaderAndRowInBothFormats) {
    EXPECT_EQ(MeasurementRow::Header(Format::kCsv),
              "file,x,y,width,height,n,mean,sd,min,max,median,snr\n");
    EXPECT_EQ(MeasurementRow::Header(Format::kTabs),
              "file\tx\ty\twidth\theight\tn\tmean\tsd\tmin\tmax\tmedian\tsnr\n");
    EXPECT_EQ(Row("a.raw").Row(Format::kCsv), "a.raw,10,20,30,40,1200,19.5,0.1,0,65535,20,195\n");
    EXPECT_EQ(Row("a.raw").Row(Format::kTabs),
              "a.raw\t10\t20\t30\t40\t1200\t19.5\t0.1\t0\t65535\t20\t195\n");
}

TEST(MeasurementRow, NumbersInFixedNotationWithEveryDigitTheyNeed) {
    MeasurementRow r = Row("a.raw");
    // Printed as 26919.46921983, the shortest fixed form that reads back to this double; 0.00001
    // stays without an exponent.
    r.mean = 26919.469219830001;
    r.sd = 0.00001;
    // With no snr the last field is empty, but its comma is still written.
    r.snr.reset();
    EXPECT_EQ(r.Row(Format::kCsv), "a.raw,10,20,30,40,1200,26919.46921983,0.00001,0,65535,20,\n");
}

// The file name is the one free text: quoted where the format needs it.
TEST(MeasurementRow, QuotesAFileNameThatHoldsASeparatorOrAQuote) {
    // CSV quotes a name holding a comma, quote, newline or carriage return; the tab form quotes
    // one holding a tab, quote, newline or carriage return but not a comma; inner quotes are
    // doubled in both.
    struct {
        const char* file;
        const char* csv;
        const char* tabs;
    } const names[] = {
        {"a\"b,c.raw", "\"a\"\"b,c.raw\"", "\"a\"\"b,c.raw\""},
        {"x,y.raw", "\"x,y.raw\"", "x,y.raw"},
        {"tab\there.raw", "tab\there.raw", "\"tab\there.raw\""},
        {"two\nlines.raw", "\"two\nlines.raw\"", "\"two\nlines.raw\""},
        {"cr\r.raw", "\"cr\r.raw\"", "\"cr\r.raw\""},
    };
    for (const auto& name : names) {
        const std::string tail = "10,20,30,40,1200,19.5,0.1,0,65535,20,195\n";
        std::string tabTail = tail;
        // The tab form's tail is the CSV tail with every comma made a tab.
        for (char& c : tabTail)
            c = c == ',' ? '\t' : c;
        EXPECT_EQ(Row(name.file).Row(Format::kCsv), std::string(name.csv) + "," + tail);
        EXPECT_EQ(Row(name.file).Row(Format::kTabs), std::string(name.tabs) + "\t" + tabTail);
    }
}

TEST(MeasurementRow, EmptyMeasurementLeavesItsFiguresEmpty) {
    const uint16_t levels[] = {1, 2, 3, 4};
    // A region starting at x 5 misses the 2 x 2 image entirely, so the row keeps the region asked
    // for and n 0 and leaves the six figures empty.
    const RegionStatistics outside = RegionStatistics::Of(PixelSpan{levels, 2, 2}, {5, 0, 2, 2});
    ASSERT_TRUE(outside.empty());
    EXPECT_EQ(MeasurementRow::Of("b.raw", outside).Row(Format::kCsv), "b.raw,5,0,2,2,0,,,,,,\n");
}

// What is written reads back to the very doubles measured.
TEST(MeasurementRow, FiguresReadBackExactly) {
    std::vector<uint16_t> levels;
    // A multiplicative hash spreads the levels so mean, sd and snr are not round numbers; the
    // region 89 x 27 holds 2403 pixels.
    for (uint32_t i = 0; i < 97 * 31; ++i)
        levels.push_back(static_cast<uint16_t>((i * 2654435761u) >> 20));
    const RegionStatistics s =
        RegionStatistics::Of(PixelSpan{levels.data(), 97, 31}, {3, 2, 89, 27});
    ASSERT_TRUE(s.snr.has_value());
    const MeasurementRow row = MeasurementRow::Of("c.raw", s);
    for (Format format : {Format::kCsv, Format::kTabs}) {
        const std::vector<std::string> f =
            Fields(row.Row(format), format == Format::kCsv ? ',' : '\t');
        // File, four region fields, n and six figures.
        ASSERT_EQ(f.size(), 12u);
        EXPECT_EQ(f[0], "c.raw");
        EXPECT_EQ(f[1] + " " + f[2] + " " + f[3] + " " + f[4] + " " + f[5], "3 2 89 27 2403");
        EXPECT_EQ(std::strtod(f[6].c_str(), nullptr), s.mean) << f[6];
        EXPECT_EQ(std::strtod(f[7].c_str(), nullptr), s.sd) << f[7];
        EXPECT_EQ(std::stoi(f[8]), s.min);
        EXPECT_EQ(std::stoi(f[9]), s.max);
        EXPECT_EQ(std::stoi(f[10]), s.median);
        EXPECT_EQ(std::strtod(f[11].c_str(), nullptr), *s.snr) << f[11];
    }
}

} // namespace
