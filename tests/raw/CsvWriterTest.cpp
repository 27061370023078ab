/*
 * Tests the CsvWriter for raw data. It uses the same field quoting as CsvText, and its count files
 * list the nonzero bins and then level 65535 from a separate count. Failures report the system's
 * error text.
 */
#include "CsvWriter.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempDir.h"

namespace {

TEST(CsvWriter, QuotesOnlyWhatNeedsIt) {
    const struct {
        const char* text;
        const char* field;
    } cases[] = {
        {"plain.raw", "plain.raw"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {"zähne ü.raw", "zähne ü.raw"},
        {" spaced ", " spaced "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CsvWriter::Field(c.text), c.field) << c.text;
    EXPECT_EQ(CsvWriter::Row({"a", "b,c", ""}), "a,\"b,c\",\n");
}

TEST(CsvWriter, CountsOfEveryUsedLevelWithTheTopLevelLast) {
    TempDir dir;
    // The bins stop at level 65534. The top level's count is passed separately and written as a
    // last row only when it is nonzero, as the two calls below show.
    std::vector<int32_t> bins(65535, 0);
    bins[0] = 4;
    bins[1000] = 7;
    bins[65534] = 1;
    std::string error;
    ASSERT_TRUE(CsvWriter::WriteCounts(dir.file("c.csv"), bins, /*topLevelCount=*/3, error))
        << error;
    EXPECT_EQ(FileContents(dir.file("c.csv")), "level,count\n0,4\n1000,7\n65534,1\n65535,3\n");
    ASSERT_TRUE(CsvWriter::WriteCounts(dir.file("c.csv"), bins, 0, error));
    EXPECT_EQ(FileContents(dir.file("c.csv")), "level,count\n0,4\n1000,7\n65534,1\n");
}

TEST(CsvWriter, FailureGivesTheSystemsReason) {
    TempDir dir;
    std::string error;
    // The file lies in a directory that was never created, so the call fails with the text for
    // ENOENT.
    EXPECT_FALSE(CsvWriter::WriteCounts(dir.file("gone/c.csv"), {1}, 0, error));
    EXPECT_EQ(error, "No such file or directory");
}

} // namespace
