#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

// Writes one file so that it never ends up partial: the bytes go to a
// temporary file in the target's folder, which is flushed to the disk and
// then put in the target's place in one step. Until Commit() succeeds the
// target is left exactly as it was, and a file that is not committed (a
// failed write, a failed rename, an object that goes away early) leaves no
// temporary file behind. Where the filesystem can (O_TMPFILE), the temporary
// file has no name until Commit, so not even a killed process leaves one;
// elsewhere it is named ".TARGET.PID-N.tmp" and removed on SIGINT, SIGTERM
// and SIGHUP as well (SIGKILL can leave it). A target that is a symbolic link
// stays one: the file it leads to is replaced. A target that exists and is
// not a regular file (a directory, FIFO, socket or device) is refused. A file
// replaced keeps its permission bits, and its owner and group where the
// process may give them. Every file the program writes goes through this
// class.
class AtomicFile {
public:
    // Stands in for write(2); tests put a failing one in its place.
    using WriteFunction = ssize_t (*)(int fd, const void* data, size_t size);

    // Nothing is created until Open().
    explicit AtomicFile(std::string target);
    // Removes the temporary file unless Commit() succeeded.
    ~AtomicFile();

    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file beside the target. False, with Error() set,
    // when the folder does not exist or refuses a new file, or when the
    // target is there and is not a regular file.
    bool Open();
    // Appends bytes (buffered). After the first failure every call returns
    // false and Commit() fails with the first error.
    bool Write(const void* data, size_t size);
    bool Write(const std::string& text) { return Write(text.data(), text.size()); }
    // Writes what is buffered, flushes the file to the disk, closes it and
    // puts it in the target's place. False, with Error() set and the
    // temporary file removed, when any step fails.
    bool Commit();

    // Why the first failure happened: the system's message ("Is a
    // directory", "No space left on device") or "not a regular file (a
    // FIFO)"; "" while all went well.
    const std::string& Error() const { return error_; }
    const std::string& Target() const { return target_; }

    // Replaces write(2) for every AtomicFile; null puts write(2) back.
    static void SetWriteFunction(WriteFunction write);
    // False makes every AtomicFile opened later use a named temporary file,
    // as on a filesystem without O_TMPFILE; tests use it. True by default.
    static void SetUnnamedTemporaries(bool allowed);

private:
    // Large enough that a PNG or a CSV of any size costs few system calls.
    static constexpr size_t kBufferBytes = size_t{1} << 16;
    // The platform's own write(2), used unless SetWriteFunction() put another.
    static ssize_t SystemWrite(int fd, const void* data, size_t size);

    bool Fail(int error);
    bool Fail(const char* reason);
    bool Flush();
    bool OpenNamed(const std::string& folder, const std::string& name);
    bool LinkUnnamed(bool replacing);
    void Discard();

    std::string target_;
    std::string file_; // the target, its symbolic links followed
    std::string temporary_;
    std::string error_;
    std::string buffer_;
    int fd_ = -1;
    int signalSlot_ = -1; // temporary_'s entry in the table the signal handler removes
    bool unnamed_ = false;
    bool failed_ = false;
};
