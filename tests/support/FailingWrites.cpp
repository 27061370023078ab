/*
 * While a FailingWrites lives, AtomicFile writes go through a function that passes bytes to
 * write(2) until a shared budget is spent. After that, each write fails with the stored errno.
 */
#include "FailingWrites.h"

#include <cerrno>

#include <unistd.h>

#include "AtomicFile.h"

namespace {

size_t budget = 0;
int failure = 0;

ssize_t WriteWithinBudget(int fd, const void* data, size_t size) {
    if (budget == 0) {
        errno = failure;
        return -1;
    }
    // A write that straddles the budget is shortened, so the caller sees a short write before the
    // failure.
    const size_t take = size < budget ? size : budget;
    const ssize_t written = ::write(fd, data, take);
    if (written > 0)
        budget -= static_cast<size_t>(written);
    return written;
}

} // namespace

FailingWrites::FailingWrites(size_t bytes, int error) {
    budget = bytes;
    failure = error;
    AtomicFile::SetWriteFunction(WriteWithinBudget);
}

FailingWrites::~FailingWrites() {
    AtomicFile::SetWriteFunction(nullptr);
}
