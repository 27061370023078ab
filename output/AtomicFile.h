#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

// Writes one file so that it never ends up partial: the bytes go to a
// temporary file in the target's folder, which is flushed to the disk and
// then renamed over the target. Until Commit() succeeds the target is left
// exactly as it was, and a file that is not committed (a failed write, a
// failed rename, an object that goes away early) leaves no temporary file
// behind. A target that is a symbolic link stays one: the file it leads to
// is replaced. A file replaced keeps its permission bits. Every file the
// program writes goes through this class.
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
    // when the folder does not exist or refuses a new file.
    bool Open();
    // Appends bytes (buffered). After the first failure every call returns
    // false and Commit() fails with the first error.
    bool Write(const void* data, size_t size);
    bool Write(const std::string& text) { return Write(text.data(), text.size()); }
    // Writes what is buffered, flushes the file to the disk, closes it and
    // renames it over the target. False, with Error() set and the temporary
    // file removed, when any step fails.
    bool Commit();

    // The system's message for the first failure, "" while all went well.
    const std::string& Error() const { return error_; }
    const std::string& Target() const { return target_; }

    // Replaces write(2) for every AtomicFile; null puts write(2) back.
    static void SetWriteFunction(WriteFunction write);

private:
    bool Fail(int error);
    bool Flush();
    void Discard();

    std::string target_;
    std::string file_; // the target, its symbolic links followed
    std::string temporary_;
    std::string error_;
    std::string buffer_;
    int fd_ = -1;
    bool failed_ = false;
};
