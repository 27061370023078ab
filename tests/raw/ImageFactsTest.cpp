/*
 * Exercises ImageFacts, the summary of a loaded DentalRAWReader and a threshold window, in its
 * outputs: the statistics box text, the region and line texts, and CSV or JSON records. Most tests
 * write a small raw file through TempDir, load it, then compare whole strings, so any change of
 * spacing, decimals or field order fails here. The expected counts are traced from
 * TwoRowsAndThree, whose 3011 levels fill a 2 x 1504 frame with three left over. The last tests
 * build records straight from Field lists to check how texts that are not UTF-8 keep their bytes.
 */
#include "ImageFacts.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DentalRAWReader.h"
#include "ImageRegion.h"
#include "RegionStatistics.h"
#include "TempDir.h"

namespace {

// Copies each byte into one wide character, so it only suits ASCII paths such as TempDir's.
std::wstring Wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

// Two whole rows and 3 pixels more, with level 0 twice and 65535 three
// times: neither count can be read off a single bin.
std::vector<uint16_t> TwoRowsAndThree() {
    // Level 700 fills all but six pixels; index 1504 * 2 + 2 = 3010 is the last pixel, one of the
    // three beyond the frame.
    std::vector<uint16_t> levels(1504 * 2 + 3, 700);
    levels[0] = 0;
    levels[1] = 0;
    levels[5] = 65535;
    levels[6] = 65535;
    levels[1504 * 2 + 2] = 65535;
    // The lone pixel at 12 separates a maximum of 12 from one of 13 in the saturation cases.
    levels[9] = 12;
    return levels;
}

// wide is max - min, so 650 and 720 give 70; unlike a default ThresholdInfo(), such a window shows
// up in the texts and in the threshold columns.
ThresholdInfo Window(uint16_t min, uint16_t max) {
    ThresholdInfo w;
    w.time = 1;
    w.min = min;
    w.max = max;
    w.wide = static_cast<uint16_t>(max - min);
    return w;
}

// A 12-bit sensor saturates at 4095: every pixel at or above the maximum
// counts, 65535 (which has no bin) and the pixels past the last row too.
TEST(ImageFacts, SaturatedPixelsCountFromTheSensorMaximum) {
    TempDir dir;
    DentalRAWReader r;
    ASSERT_TRUE(r.Load(Wide(dir.writeLevels("a.raw", TwoRowsAndThree())).c_str()));
    // Each maximum with its traced count: 700 adds the 3005 pixels at 700 to the 3 at 65535,
    // giving 3008, and 12 adds the pixel at 12, giving 3009.
    struct Case {
        uint16_t maxLevel;
        uint32_t saturated;
    };
    // 2 pixels at 0, one at 12, 3005 at 700, 3 at 65535.
    for (const Case& c : {Case{65535, 3}, Case{65534, 3}, Case{701, 3}, Case{700, 3008},
                          Case{13, 3008}, Case{12, 3009}, Case{1, 3009}})
        EXPECT_EQ(ImageFacts::Of(r, ThresholdInfo(), c.maxLevel).saturatedPixels, c.saturated)
            << "maximum " << c.maxLevel;
    // With no maximum given the count is 3, the same as for 65535 or 65534.
    EXPECT_EQ(ImageFacts::Of(r, ThresholdInfo()).saturatedPixels, 3u);
    // With a maximum of 700 the CSV carries zero_pixels 2 then saturated_pixels 3008, so the
    // record uses the count for the maximum it was given.
    const std::string record =
        ImageFacts::Of(r, ThresholdInfo(), /*maxLevel=*/700).Record(ImageFacts::Format::kCsv, "a");
    EXPECT_NE(record.find(",2,3008,"), std::string::npos) << record;
}

TEST(ImageFacts, StatisticsTextAsTheBoxShowsIt) {
    TempDir dir;
    DentalRAWReader r;
    ASSERT_TRUE(r.Load(Wide(dir.writeLevels("a.raw", TwoRowsAndThree())).c_str()));
    // med is 32767, the midpoint of 0 and 65535 (the CSV calls the column mid), not the median of
    // the data, which would be 700.
    const ImageFacts facts = ImageFacts::Of(r, ThresholdInfo());
    EXPECT_EQ(facts.StatisticsText(), "Pixels count = 3011 ( 2 x 1504 )\n"
                                      "Image levels, min = 0 | med = 32767 | max = 65535");
    // A window adds a third line ending in a newline, which the two-line text without one lacks.
    EXPECT_EQ(ImageFacts::Of(r, Window(650, 720)).StatisticsText(),
              "Pixels count = 3011 ( 2 x 1504 )\n"
              "Image levels, min = 0 | med = 32767 | max = 65535\n"
              "Threshold min = 650, max = 720, wide = 70\n");
    EXPECT_EQ(facts.zeroPixels, 2u);
    EXPECT_EQ(facts.saturatedPixels, 3u);
    EXPECT_EQ(facts.missingPixels, 0);

    // A file that ended early (the reader's MissingPixels) says so last.
    ImageFacts shortFile = facts;
    // Set by hand on a copy, so only the text is tested; the short-read line comes last, after the
    // threshold line when there is one.
    shortFile.missingPixels = 2508;
    EXPECT_EQ(shortFile.StatisticsText(), "Pixels count = 3011 ( 2 x 1504 )\n"
                                          "Image levels, min = 0 | med = 32767 | max = 65535\n"
                                          "Read short: the file ended 2508 pixels before its size");
    shortFile.window = Window(650, 720);
    EXPECT_EQ(shortFile.StatisticsText(), "Pixels count = 3011 ( 2 x 1504 )\n"
                                          "Image levels, min = 0 | med = 32767 | max = 65535\n"
                                          "Threshold min = 650, max = 720, wide = 70\n"
                                          "Read short: the file ended 2508 pixels before its size");

    // An empty file after an image: no pixels, and no stale width.
    ASSERT_TRUE(r.Load(Wide(dir.write("empty.raw", {})).c_str()));
    // The same reader is reused, so this checks that an empty load reports width 0 rather than the
    // 2 of the image before it.
    const ImageFacts empty = ImageFacts::Of(r, ThresholdInfo());
    // With no pixels the whole text is this one line instead of the counts.
    EXPECT_EQ(empty.StatisticsText(), "Image not loaded. size = 0");
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.zeroPixels, 0u);
}

// The record's exact text; a parser-level check of the same records is in
// the command line's tests.
// The region line: three decimals, "-" for the SNR of a flat region, the
// failure of an empty one; the line's length from its whole-pixel ends.
TEST(ImageFacts, RegionAndLineTexts) {
    // Filled in by hand with no image, so RegionText only formats the fields it is given.
    RegionStatistics s;
    s.region = ImageRegion{100, 200, 1000, 800};
    s.n = 800000;
    // Three decimals, rounded: 1144.8474999 prints 1144.847 and 474.44551 prints 474.446.
    s.mean = 1144.8474999, s.sd = 474.44551, s.snr = 2.41300049;
    s.min = 0, s.median = 1168, s.max = 3895;
    EXPECT_EQ("Region 100,200 1000x800: n=800000 mean=1144.847 SD=474.446 median=1168 min=0 "
              "max=3895 SNR=2.413",
              ImageFacts::RegionText(s));
    // An SNR with no value prints as "-", while an SD of 0 still prints 0.000.
    s.sd = 0, s.snr.reset();
    EXPECT_EQ("Region 100,200 1000x800: n=800000 mean=1144.847 SD=0.000 median=1168 min=0 "
              "max=3895 SNR=-",
              ImageFacts::RegionText(s));
    // With a failure set, the text is the region followed by the failure, with no figures.
    RegionStatistics empty;
    empty.region = ImageRegion{5, 6, 3, 4};
    empty.failure = "the region lies outside the image";
    EXPECT_EQ("Region 5,6 3x4: the region lies outside the image", ImageFacts::RegionText(empty));

    // The length is the distance between the ends, dx 3 and dy 4 giving 5.000; start and end are
    // the levels passed in.
    EXPECT_EQ("Line 10,20-13,24: length=5.000 start=1000 end=65535",
              ImageFacts::LineText(10, 20, 13, 24, 1000, 65535));
    // Equal ends give length 0.000, not a failure.
    EXPECT_EQ("Line 7,7-7,7: length=0.000 start=3 end=3", ImageFacts::LineText(7, 7, 7, 7, 3, 3));
}

TEST(ImageFacts, RecordsInBothFormats) {
    TempDir dir;
    DentalRAWReader r;
    ASSERT_TRUE(r.Load(Wide(dir.writeLevels("a.raw", TwoRowsAndThree())).c_str()));
    const ImageFacts facts = ImageFacts::Of(r, Window(650, 720));
    const ImageFacts noWindow = ImageFacts::Of(r, ThresholdInfo());
    using F = ImageFacts::Format;
    // The whole rows: 0 twice, 12, 65535 twice and 3003 pixels of 700 (the
    // three pixels past them are left out); SD correctly rounded from
    // 1671.68923423782568...
    const std::string kWhole = "742.4142287234042,1671.6892342378258";

    // The CSV header names every column in record order; withRegion appends the eleven region
    // columns, and JSON gets no header because each record names its own fields.
    EXPECT_EQ(ImageFacts::RecordHeader(F::kCsv),
              "path,pixels,width,height,min,mid,max,threshold_min,threshold_max,threshold_wide,"
              "zero_pixels,saturated_pixels,error,mean,sd\n");
    EXPECT_EQ(ImageFacts::RecordHeader(F::kCsv, /*withRegion=*/true),
              "path,pixels,width,height,min,mid,max,threshold_min,threshold_max,threshold_wide,"
              "zero_pixels,saturated_pixels,error,mean,sd,region_x,region_y,region_width,"
              "region_height,region_n,region_mean,region_sd,region_min,region_max,"
              "region_median,region_snr\n");
    EXPECT_EQ(ImageFacts::RecordHeader(F::kJson), "");
    // A path holding a comma is quoted; the window fills the three threshold columns with
    // 650,720,70 and the error column stays empty.
    EXPECT_EQ(facts.Record(F::kCsv, "a,b.raw"),
              "\"a,b.raw\",3011,2,1504,0,32767,65535,650,720,70,2,3,," + kWhole + "\n");
    // Without a window those three columns are left empty.
    EXPECT_EQ(noWindow.Record(F::kCsv, "a.raw"),
              "a.raw,3011,2,1504,0,32767,65535,,,,2,3,," + kWhole + "\n");
    // Column 1 of rows 0 .. 9: 0, 700, 65535, 700, 12 and five of 700; the
    // median of the ten is the upper middle one.
    const RegionStatistics column = RegionStatistics::Of(r, ImageRegion{1, 0, 1, 10});
    // Traced: the ten levels sum to 70447, so the mean is 7044.7, and the SNR is that mean over
    // the SD, 7044.7 / 20553.42... = 0.34275...; sorted, both middle values are 700.
    EXPECT_EQ(noWindow.Record(F::kCsv, "a.raw", &column),
              "a.raw,3011,2,1504,0,32767,65535,,,,2,3,," + kWhole +
                  ",1,0,1,10,10,7044.7,20553.42195920994,0,65535,700,0.342750711486429\n");
    // Rows 5 to 7 of column 1 are all 700, so the SD is 0 and the SNR is null in JSON, as it is
    // "-" in RegionText.
    const RegionStatistics flat = RegionStatistics::Of(r, ImageRegion{1, 5, 1, 3});
    const std::string flatRecord = noWindow.Record(F::kJson, "a.raw", &flat);
    EXPECT_NE(flatRecord.find("\"mean\": 742.4142287234042, \"sd\": 1671.6892342378258, "
                              "\"region_x\": 1, \"region_y\": 5, \"region_width\": 1, "
                              "\"region_height\": 3, \"region_n\": 3, \"region_mean\": 700, "
                              "\"region_sd\": 0, \"region_min\": 700, \"region_max\": 700, "
                              "\"region_median\": 700, \"region_snr\": null}\n"),
              std::string::npos)
        << flatRecord;
    // Column 2 lies past a width of 2: the failure goes into the error column, the eleven region
    // columns stay empty, and the whole-image fields are still written.
    const RegionStatistics outside = RegionStatistics::Of(r, ImageRegion{2, 0, 1, 1});
    EXPECT_EQ(noWindow.Record(F::kCsv, "a.raw", &outside),
              "a.raw,3011,2,1504,0,32767,65535,,,,2,3,the region lies outside the image,"
              "742.4142287234042,1671.6892342378258,,,,,,,,,,,\n");
    // JSON escapes the tab, the quotes and the backslash in the path, and writes null where CSV
    // leaves a column empty.
    EXPECT_EQ(noWindow.Record(F::kJson, "tab\there \"q\"\\"),
              "{\"path\": \"tab\\there \\\"q\\\"\\\\\", \"pixels\": 3011, \"width\": 2, "
              "\"height\": 1504, \"min\": 0, \"mid\": 32767, \"max\": 65535, "
              "\"threshold_min\": null, \"threshold_max\": null, \"threshold_wide\": null, "
              "\"zero_pixels\": 2, \"saturated_pixels\": 3, \"error\": null, "
              "\"mean\": 742.4142287234042, \"sd\": 1671.6892342378258}\n");
    // A failed file gets only its path and the error; in CSV a newline in the path is kept inside
    // the quotes.
    EXPECT_EQ(ImageFacts::FailedRecord(F::kCsv, "x\ny", "cannot open: No such file"),
              "\"x\ny\",,,,,,,,,,,,cannot open: No such file,,\n");
    EXPECT_EQ(ImageFacts::FailedRecord(F::kJson, "\x01\xff\xc3\xa4", "not a regular file"),
              "{\"path\": \"\\u0001\xef\xbf\xbd\xc3\xa4\", \"pixels\": null, \"width\": null, "
              "\"height\": null, \"min\": null, \"mid\": null, \"max\": null, "
              "\"threshold_min\": null, \"threshold_max\": null, \"threshold_wide\": null, "
              "\"zero_pixels\": null, \"saturated_pixels\": null, "
              "\"error\": \"not a regular file\", \"mean\": null, \"sd\": null, "
              "\"path_bytes\": [1, 255, 195, 164]}\n")
        << "control bytes escaped, a stray byte replaced, valid UTF-8 kept, the bytes last";
}

// A command's summary: each text field that is not UTF-8 keeps its bytes in
// "<name>_bytes", after every other field; two names that show alike stay apart.
TEST(ImageFacts, SummaryKeepsTheBytesOfEachNameThatIsNotUtf8) {
    using F = ImageFacts::Format;
    using Field = ImageFacts::Field;
    // Each case gives its fields and the exact JSON; the expected CSV is built from the same
    // fields in the loop.
    const struct {
        const char* name;
        std::vector<Field> fields;
        std::string json;
    } cases[] = {
        {"UTF-8 names only",
         {{"path_a", Field::kText, "z\xc3\xa4.raw"}, {"n", Field::kNumber, "4"}},
         "{\"path_a\": \"z\xc3\xa4.raw\", \"n\": 4}\n"},
        {"both names",
         {{"path_a", Field::kText, "\xff.raw"},
          {"path_b", Field::kText, "\xfe.raw"},
          {"n", Field::kNumber, "4"},
          {"clamped_low", Field::kAbsent, ""}},
         "{\"path_a\": \"\xef\xbf\xbd.raw\", \"path_b\": \"\xef\xbf\xbd.raw\", \"n\": 4, "
         "\"clamped_low\": null, \"path_a_bytes\": [255, 46, 114, 97, 119], "
         "\"path_b_bytes\": [254, 46, 114, 97, 119]}\n"},
        {"the second name only",
         {{"path_a", Field::kText, "a.raw"}, {"path_b", Field::kText, "b\x80"}},
         "{\"path_a\": \"a.raw\", \"path_b\": \"b\xef\xbf\xbd\", \"path_b_bytes\": [98, 128]}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImageFacts::RecordOf(F::kJson, c.fields), c.json);
        std::string csv;
        // The CSV line is the field texts joined by commas with their bytes untouched; none of
        // these texts needs quoting, and a kAbsent field is empty.
        for (const Field& f : c.fields)
            csv += (csv.empty() ? "" : ",") + f.text;
        EXPECT_EQ(ImageFacts::RecordOf(F::kCsv, c.fields), csv + "\n") << "CSV keeps the bytes";
    }
}

// A command's own record names its file the same way; a name in UTF-8 and
// a "path" that is a number get no byte list.
TEST(ImageFacts, RecordOfFieldsAddsThePathBytes) {
    using F = ImageFacts::Field;
    // A field named plain "path" gets path_bytes just as path_a and path_b do.
    EXPECT_EQ(
        ImageFacts::RecordOf(ImageFacts::Format::kJson,
                             {F{"path", F::kText, "\xff.raw"}, F{"n", F::kNumber, "3"}}),
        "{\"path\": \"\xef\xbf\xbd.raw\", \"n\": 3, \"path_bytes\": [255, 46, 114, 97, 119]}\n");
    EXPECT_EQ(ImageFacts::RecordOf(ImageFacts::Format::kJson,
                                   {F{"path_a", F::kText, "a"}, F{"path_b", F::kText, "\xfe"}}),
              "{\"path_a\": \"a\", \"path_b\": \"\xef\xbf\xbd\", \"path_b_bytes\": [254]}\n");
    // A name in valid UTF-8 gets no byte list.
    EXPECT_EQ(
        ImageFacts::RecordOf(ImageFacts::Format::kJson, {F{"path", F::kText, "\xc3\xa4.raw"}}),
        "{\"path\": \"\xc3\xa4.raw\"}\n");
    // CSV writes the 0xff byte as it is and adds no byte list.
    EXPECT_EQ(ImageFacts::RecordOf(ImageFacts::Format::kCsv,
                                   {F{"path", F::kText, "\xff.raw"}, F{"n", F::kNumber, "3"}}),
              "\xff.raw,3\n");
}

} // namespace
