#include "HistogramText.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(TabSeparatedCounts, ListsNonZeroBinsAsLevelTabCountLines) {
    std::vector<int32_t> bins(65535, 0);
    bins[0] = 7;
    bins[5] = 1;
    bins[4096] = 2147483647;
    bins[65534] = 3;
    bins[9] = -4; // not a count any image gives; left out like a zero
    EXPECT_EQ("0\t7\n5\t1\n4096\t2147483647\n65534\t3\n", TabSeparatedCounts(bins));
    EXPECT_EQ("", TabSeparatedCounts(std::vector<int32_t>(65535, 0)));
    EXPECT_EQ("", TabSeparatedCounts({}));
}

} // namespace
