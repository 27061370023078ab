#pragma once

#include <cstddef>
#include <vector>

#include <sys/types.h>

// For test binaries linked with -Wl,--wrap=read: every read(2) their own
// code (the reader's included) makes comes here, and a test decides what it
// returns. Without a seam in force it is the real read(2).

// A stand-in for read(2); it may call RealRead.
using ReadFunction = ssize_t (*)(int fd, void* buffer, size_t count);
ssize_t RealRead(int fd, void* buffer, size_t count);

// While it lives, every read(2) of the process is `read`, from any thread.
class ReadSeam {
public:
    explicit ReadSeam(ReadFunction read);
    ~ReadSeam();
    ReadSeam(const ReadSeam&) = delete;
    ReadSeam& operator=(const ReadSeam&) = delete;
};

// The same for pread(2), in binaries linked with -Wl,--wrap=pread as well.
using PreadFunction = ssize_t (*)(int fd, void* buffer, size_t count, off_t offset);
ssize_t RealPread(int fd, void* buffer, size_t count, off_t offset);

class PreadSeam {
public:
    explicit PreadSeam(PreadFunction pread);
    ~PreadSeam();
    PreadSeam(const PreadSeam&) = delete;
    PreadSeam& operator=(const PreadSeam&) = delete;
};

// While it lives, read(2) follows a script, one step per call: a positive
// value reads at most that many bytes, the others are the failures a read
// can meet; after the last step reads are real again. For one thread.
class ScriptedReads {
public:
    enum : long { kEndOfFile = 0, kInterrupted = -1, kIoError = -2 };
    explicit ScriptedReads(std::vector<long> script);
    ~ScriptedReads();
    ScriptedReads(const ScriptedReads&) = delete;
    ScriptedReads& operator=(const ScriptedReads&) = delete;
    // The steps taken so far.
    size_t used() const;

private:
    ReadSeam seam_;
};
