#pragma once

#include <string>

// The CPUs this process may run on: those of its affinity mask (taskset,
// a container's cpuset), fewer when a CPU quota caps the time it gets
// (a cgroup's cpu.max of "150000 100000" gives 2). Every count of worker
// threads starts from this, not from the machine's processors, which a
// process pinned to two of eight CPUs would oversubscribe fourfold. At least 1.
unsigned UsableCores();

// The CPUs a cgroup quota allows, from the text of cpu.max ("QUOTA PERIOD"
// in microseconds, or "max PERIOD" for none): the quota over the period,
// rounded up, so "150000 100000" gives 2. 0 when the text sets no quota or
// cannot be read as one.
unsigned CoresOfQuota(const std::string& cpuMax);
