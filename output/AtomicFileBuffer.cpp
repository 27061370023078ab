/*
 * Collects written bytes in a buffer of kBufferBytes and hands each full buffer to the write
 * function, whatever the platform. Every failure path ends in one of the two Fail overloads, which
 * keep only the first reason and then call Discard.
 */
#include "AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <new>
#include <system_error>

// The buffering and the failure record both platforms share; AtomicFile.cpp
// (POSIX) and AtomicFileWindows.cpp make, put in place and discard the file.

namespace {

// Null means SystemWrite; the pointer is atomic, so a store and a load never see a torn value.
std::atomic<AtomicFile::WriteFunction> writeFunction{nullptr};

} // namespace

// Turns an errno value into the system's text; if building that text runs out of memory, the
// failure is still recorded, with an empty reason.
bool AtomicFile::Fail(int error) {
    if (!failed_) {
        try {
            Fail(std::generic_category().message(error).c_str());
        } catch (const std::bad_alloc&) {
            Fail("");
        }
    }
    Discard();
    return false;
}

// Later failures leave error_ as it is, but Discard runs on every call.
bool AtomicFile::Fail(const char* reason) {
    if (!failed_) {
        failed_ = true;
        try {
            error_ = reason;
        } catch (const std::bad_alloc&) {
            error_.clear();
        }
    }
    Discard();
    return false;
}

void AtomicFile::SetWriteFunction(WriteFunction write) {
    writeFunction.store(write);
}

bool AtomicFile::Flush() {
    const WriteFunction write = writeFunction.load() ? writeFunction.load() : SystemWrite;
    const char* data = buffer_.data();
    size_t left = buffer_.size();
    while (left > 0) {
        // A short write is normal: with 65536 bytes left and 40000 taken, the next call gets the
        // remaining 25536.
        const ssize_t n = write(fd_, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Fail(errno);
        // A write that takes nothing would loop for ever; the disk is full.
        if (n == 0)
            return Fail(ENOSPC);
        data += n;
        left -= static_cast<size_t>(n);
    }
    // Emptied only once every byte is out, so a failed Flush leaves no state for Commit to reuse.
    buffer_.clear();
    return true;
}

bool AtomicFile::Write(const void* data, size_t size) {
    if (failed_)
        return false;
    if (fd_ < 0)
        return Fail(EBADF);
    const char* bytes = static_cast<const char*>(data);
    try {
        while (size > 0) {
            // With 60000 bytes buffered and 10000 given, 5536 fill the buffer, it is flushed, and
            // the other 4464 wait for a later Write or Commit.
            const size_t room = kBufferBytes - buffer_.size();
            const size_t take = size < room ? size : room;
            buffer_.append(bytes, take);
            bytes += take;
            size -= take;
            if (buffer_.size() == kBufferBytes && !Flush())
                return false;
        }
    } catch (const std::bad_alloc&) {
        // The append may throw when the buffer has to grow.
        return Fail(ENOMEM);
    }
    return true;
}
