/*
 * Tests that WriteCounts writes a level,count header and then one row for each nonzero bin, in
 * level order, and that a failed write returns false with the system's error text.
 */
#include "CsvWriter.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempDir.h"

namespace {

TEST(CsvWriter, CountsOfEveryUsedLevel) {
    TempDir dir;
    // The 65535 bins cover levels 0 to 65534, and only the three that are set may appear.
    std::vector<int32_t> bins(65535, 0);
    bins[0] = 4;
    bins[1000] = 7;
    bins[65534] = 1;
    std::string error;
    ASSERT_TRUE(CsvWriter::WriteCounts(dir.file("c.csv"), bins, error)) << error;
    EXPECT_EQ(FileContents(dir.file("c.csv")), "level,count\n0,4\n1000,7\n65534,1\n");
}

TEST(CsvWriter, FailureGivesTheSystemsReason) {
    TempDir dir;
    std::string error;
    EXPECT_FALSE(CsvWriter::WriteCounts(dir.file("gone/c.csv"), {1}, error));
    EXPECT_EQ(error, "No such file or directory");
}

} // namespace
