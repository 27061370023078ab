/*
 * Counts the CPUs this process may use. AffinityCores reads the affinity mask, from the Windows
 * process mask or from sched_getaffinity with a growing set, and falls back to
 * hardware_concurrency. On Linux, QuotaCores reads cgroup v2's cpu.max, or else the v1 quota and
 * period files, and turns either into cores through CoresOfQuota. UsableCores takes the smaller
 * count when a quota is set.
 */
#include "UsableCores.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

namespace {

// Affinity masks are read into a set sized for this many CPUs, doubled
// while the kernel says the set is too small.
const int kFirstCpuSetSize = 1024;
const int kLargestCpuSetSize = 1 << 20;

unsigned AffinityCores() {
#ifdef _WIN32
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        unsigned n = 0;
        // Each pass clears the lowest set bit, so 0b1011 takes three passes, one per CPU.
        for (; process != 0; process &= process - 1)
            ++n;
        return n;
    }
#else
    for (int size = kFirstCpuSetSize; size <= kLargestCpuSetSize; size *= 2) {
        cpu_set_t* set = CPU_ALLOC(size);
        if (!set)
            break;
        const size_t bytes = CPU_ALLOC_SIZE(size);
        CPU_ZERO_S(bytes, set);
        const bool read = sched_getaffinity(0, bytes, set) == 0;
        const int n = read ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (read && n > 0)
            return static_cast<unsigned>(n);
        // EINVAL asks for a larger set. A successful read that counted nothing, or any other
        // error, falls back below.
        if (read || errno != EINVAL)
            break;
    }
#endif
    // hardware_concurrency may give 0, hence the floor of 1.
    return std::max(1u, std::thread::hardware_concurrency());
}

#ifndef _WIN32
std::string FirstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// cgroup v2 keeps the quota in cpu.max; v1 in two files of the cpu
// controller, with -1 for none.
unsigned QuotaCores() {
    const unsigned v2 = CoresOfQuota(FirstLine("/sys/fs/cgroup/cpu.max"));
    if (v2 != 0)
        return v2;
    const std::string quota = FirstLine("/sys/fs/cgroup/cpu/cpu.cfs_quota_us");
    const std::string period = FirstLine("/sys/fs/cgroup/cpu/cpu.cfs_period_us");
    // A v1 quota of -1 means none. An empty line means the file could not be read.
    if (quota.empty() || quota[0] == '-' || period.empty())
        return 0;
    return CoresOfQuota(quota + " " + period);
}
#endif

} // namespace

unsigned CoresOfQuota(const std::string& cpuMax) {
    std::istringstream in(cpuMax);
    std::string quotaText;
    int64_t period = 0;
    if (!(in >> quotaText >> period) || period <= 0 || quotaText == "max")
        return 0;
    std::istringstream quotaIn(quotaText);
    int64_t quota = 0;
    // The eof test refuses trailing text: "150000x" reads 150000 but gives 0.
    if (!(quotaIn >> quota) || quota <= 0 || !quotaIn.eof())
        return 0;
    // Rounded up: (150000 + 99999) / 100000 = 2.
    const int64_t cores = (quota + period - 1) / period;
    return static_cast<unsigned>(std::min<int64_t>(cores, INT32_MAX));
}

unsigned UsableCores() {
    const unsigned cores = AffinityCores();
#ifdef _WIN32
    return cores;
#else
    const unsigned quota = QuotaCores();
    return quota != 0 ? std::min(cores, quota) : cores;
#endif
}
