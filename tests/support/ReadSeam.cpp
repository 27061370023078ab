/*
 * Intercepts read and pread through the linker's --wrap. Each __wrap_ function calls an installed
 * function held in an atomic, or falls back to the real call. ReadSeam and PreadSeam install a
 * function for their lifetime. ScriptedReads installs one that replays a list of outcomes:
 * interruptions, I/O errors, end of file or capped byte counts.
 */
#include "ReadSeam.h"

#include <atomic>
#include <cerrno>
#include <utility>

extern "C" ssize_t __real_read(int fd, void* buffer, size_t count);
extern "C" ssize_t __real_pread(int fd, void* buffer, size_t count, off_t offset);

namespace {

std::atomic<ReadFunction> readFunction{nullptr};
std::atomic<PreadFunction> preadFunction{nullptr};

// These are plain globals, shared with whichever ScriptedReads is alive.
std::vector<long> script;
size_t step = 0;

ssize_t Scripted(int fd, void* buffer, size_t count) {
    // Once the script runs out, reads pass through unchanged.
    if (step >= script.size())
        return RealRead(fd, buffer, count);
    const long next = script[step++];
    if (next == ScriptedReads::kInterrupted) {
        errno = EINTR;
        return -1;
    }
    if (next == ScriptedReads::kIoError) {
        errno = EIO;
        return -1;
    }
    if (next == ScriptedReads::kEndOfFile)
        return 0;
    // A positive step caps the count: step 3 with count 100 reads at most 3 bytes.
    return RealRead(fd, buffer, count < static_cast<size_t>(next) ? count : next);
}

} // namespace

extern "C" ssize_t __wrap_read(int fd, void* buffer, size_t count) {
    // The function is loaded once, so the call and the test use the same function even if the seam
    // changes meanwhile.
    const ReadFunction read = readFunction.load();
    return read ? read(fd, buffer, count) : __real_read(fd, buffer, count);
}

// Binaries linked without --wrap=pread never call this, and __real_pread is
// then pread itself.
extern "C" ssize_t __wrap_pread(int fd, void* buffer, size_t count, off_t offset) {
    const PreadFunction pread = preadFunction.load();
    return pread ? pread(fd, buffer, count, offset) : __real_pread(fd, buffer, count, offset);
}

ssize_t RealPread(int fd, void* buffer, size_t count, off_t offset) {
    return __real_pread(fd, buffer, count, offset);
}

PreadSeam::PreadSeam(PreadFunction pread) {
    preadFunction.store(pread);
}

PreadSeam::~PreadSeam() {
    preadFunction.store(nullptr);
}

ssize_t RealRead(int fd, void* buffer, size_t count) {
    return __real_read(fd, buffer, count);
}

ReadSeam::ReadSeam(ReadFunction read) {
    readFunction.store(read);
}

ReadSeam::~ReadSeam() {
    readFunction.store(nullptr);
}

// The step is reset, so used() counts only this script's reads.
ScriptedReads::ScriptedReads(std::vector<long> steps) : seam_(Scripted) {
    script = std::move(steps);
    step = 0;
}

ScriptedReads::~ScriptedReads() {
    script.clear();
}

size_t ScriptedReads::used() const {
    return step;
}
