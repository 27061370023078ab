/*
 * Tests CoresOfQuota, which turns a cgroup cpu.max text "quota period" into whole CPUs rounded up,
 * with 0 for no limit or unreadable text. It also tests UsableCores, which stays within the
 * calling thread's affinity mask.
 */
#include "UsableCores.h"

#include <sched.h>

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(UsableCores, QuotaIsRoundedUpToWholeCpus) {
    const struct {
        const char* cpuMax;
        unsigned cores;
    } cases[] = {
        {"max 100000", 0},
        {"200000 100000", 2},
        {"150000 100000", 2},
        {"50000 100000", 1},
        {"100000 100000", 1},
        {"800000 100000\n", 8},
        {"", 0},
        {"100000", 0},
        {"-1 100000", 0},
        {"100000 0", 0},
        {"abc 100000", 0},
        {"1000x 100000", 0},
    };
    // Worked example: 150000 / 100000 = 1.5, which rounds up to 2. "max", a missing period, a zero
    // period and non-numeric text all give 0.
    for (const auto& c : cases)
        EXPECT_EQ(CoresOfQuota(c.cpuMax), c.cores) << '"' << c.cpuMax << '"';
}

// Affinity is per thread on Linux and sched_getaffinity(0) reads the
// caller's, so pinning this thread shows whether the mask is what counts.
TEST(UsableCores, FollowsTheAffinityMask) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    const unsigned allowed = static_cast<unsigned>(CPU_COUNT(&all));
    EXPECT_GE(UsableCores(), 1u);
    EXPECT_LE(UsableCores(), allowed);

    int first = 0;
    // The mask just read holds at least one CPU, so this loop stops.
    while (!CPU_ISSET(first, &all))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const unsigned pinned = UsableCores();
    // The full mask is restored before the check, so a failure never leaves this thread pinned for
    // later tests.
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(pinned, 1u);
}

} // namespace
