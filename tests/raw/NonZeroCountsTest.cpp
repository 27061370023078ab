#include "NonZeroCounts.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The three forms list the same bins: the lowest and highest bins, a count
// at the 32-bit limit, and a negative count no image gives, left out like a 0.
std::vector<int32_t> Bins() {
    std::vector<int32_t> bins(65535, 0);
    bins[0] = 7;
    bins[5] = 1;
    bins[4096] = 2147483647;
    bins[65534] = 3;
    bins[9] = -4;
    return bins;
}

TEST(NonZeroCounts, CountListLinesAreZeroPaddedAfterTheHeading) {
    EXPECT_EQ(NonZeroCounts::ListLine(42, 17), "00042: 17");
    EXPECT_EQ(NonZeroCounts::ListLine(65534, 2000000000), "65534: 2000000000");
    const std::vector<std::string> want = {"weights list", "(idx: counts)", "-------------",
                                           "00000: 7",     "00005: 1",      "04096: 2147483647",
                                           "65534: 3"};
    EXPECT_EQ(NonZeroCounts::ListLines(Bins()), want);
    EXPECT_EQ(NonZeroCounts::ListLines({}).size(), 3u) << "the heading stands alone";
}

TEST(NonZeroCounts, ClipboardHasLevelTabCountLines) {
    EXPECT_EQ("0\t7\n5\t1\n4096\t2147483647\n65534\t3\n", NonZeroCounts::TabSeparated(Bins()));
    EXPECT_EQ("", NonZeroCounts::TabSeparated(std::vector<int32_t>(65535, 0)));
    EXPECT_EQ("", NonZeroCounts::TabSeparated({}));
}

TEST(NonZeroCounts, CsvHasAHeaderAndTheSameLevels) {
    EXPECT_EQ("level,count\n0,7\n5,1\n4096,2147483647\n65534,3\n", NonZeroCounts::Csv(Bins()));
    EXPECT_EQ("level,count\n", NonZeroCounts::Csv({}));
}

} // namespace
