#pragma once

#include <cstddef>

// While it lives, every AtomicFile write takes `bytes` bytes in all and then
// fails with `error` (ENOSPC: a disk that fills up midway). Puts write(2)
// back when it goes.
class FailingWrites {
public:
    FailingWrites(size_t bytes, int error);
    ~FailingWrites();
    FailingWrites(const FailingWrites&) = delete;
    FailingWrites& operator=(const FailingWrites&) = delete;
};
