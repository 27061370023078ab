#pragma once

#include <cstddef>

// While it lives, every operator new of the test binary for `bytes` or more
// throws std::bad_alloc, from any thread, as under a tight `ulimit -v`: the
// program's large allocations fail and its small ones still succeed.
// (AllocationLimit.cpp replaces the global operator new and delete.)
class AllocationLimit {
public:
    explicit AllocationLimit(size_t bytes);
    ~AllocationLimit();
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;
};
