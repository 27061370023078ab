#include "AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <new>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Large enough that a PNG or a CSV of any size costs few system calls.
constexpr size_t kBufferBytes = size_t{1} << 16;

std::atomic<AtomicFile::WriteFunction> writeFunction{nullptr};

// Distinguishes the temporary files of one process; the process id tells
// processes apart.
std::atomic<unsigned> serial{0};

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// The file a rename must replace: the target, or when the target is a
// symbolic link the file it leads to (which need not exist yet), so that the
// link stays a link and its file gets the new bytes. Relative link text is
// taken from the link's own folder.
bool Resolve(const std::string& target, std::string& file, int& error) {
    file = target;
    // As many links as the system follows in one path.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (lstat(file.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return true;
        std::string text(static_cast<size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1, '\0');
        const ssize_t n = readlink(file.c_str(), &text[0], text.size());
        if (n < 0 || static_cast<size_t>(n) >= text.size()) {
            error = n < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        text.resize(static_cast<size_t>(n));
        file = !text.empty() && text[0] == '/' ? text : FolderOf(file) + "/" + text;
    }
    error = ELOOP;
    return false;
}

// `name` cut so that `name` + `tail` fits in one folder entry, on a
// character boundary of UTF-8.
std::string FitName(const std::string& name, size_t tail) {
    if (name.size() + tail <= NAME_MAX)
        return name;
    size_t keep = NAME_MAX > tail ? NAME_MAX - tail : 0;
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    return name.substr(0, keep);
}

// The rename is only on the disk once the folder's own entry is: without
// this a crash can bring back the old file, or no file at all.
void SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

} // namespace

AtomicFile::AtomicFile(std::string target) : target_(std::move(target)) {}

AtomicFile::~AtomicFile() {
    Discard();
}

void AtomicFile::SetWriteFunction(WriteFunction write) {
    writeFunction.store(write);
}

bool AtomicFile::Fail(int error) {
    if (!failed_) {
        failed_ = true;
        try {
            error_ = std::generic_category().message(error);
        } catch (const std::bad_alloc&) {
            error_.clear();
        }
    }
    Discard();
    return false;
}

void AtomicFile::Discard() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
    }
}

// The temporary name starts with a dot and ends in ".tmp", so that folder
// listings and globs for the target's own extension pass it by; a long name
// is cut inside it. Created with O_EXCL, mode 0666 less the umask, like any
// new file of the user's.
bool AtomicFile::Open() {
    if (failed_ || fd_ >= 0)
        return false;
    try {
        int error = 0;
        if (!Resolve(target_, file_, error))
            return Fail(error);
        const std::string folder = FolderOf(file_);
        const size_t slash = file_.rfind('/');
        const std::string name = slash == std::string::npos ? file_ : file_.substr(slash + 1);
        if (name.empty())
            return Fail(EISDIR);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string tail =
                "." + std::to_string(getpid()) + "-" + std::to_string(serial.fetch_add(1)) + ".tmp";
            std::string candidate = folder + "/." + FitName(name, tail.size() + 1) + tail;
            const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                fd_ = fd;
                temporary_.swap(candidate);
                buffer_.reserve(kBufferBytes);
                return true;
            }
            if (errno != EEXIST)
                return Fail(errno);
        }
        return Fail(EEXIST);
    } catch (const std::bad_alloc&) {
        return Fail(ENOMEM);
    }
}

bool AtomicFile::Flush() {
    const WriteFunction write = writeFunction.load() ? writeFunction.load() : ::write;
    const char* data = buffer_.data();
    size_t left = buffer_.size();
    while (left > 0) {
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
            const size_t room = kBufferBytes - buffer_.size();
            const size_t take = size < room ? size : room;
            buffer_.append(bytes, take);
            bytes += take;
            size -= take;
            if (buffer_.size() == kBufferBytes && !Flush())
                return false;
        }
    } catch (const std::bad_alloc&) {
        return Fail(ENOMEM);
    }
    return true;
}

bool AtomicFile::Commit() {
    if (failed_)
        return false;
    if (fd_ < 0)
        return Fail(EBADF);
    if (!Flush())
        return false;
    // A file replaced keeps its permissions: a private capture stays private.
    struct stat earlier;
    if (stat(file_.c_str(), &earlier) == 0 && S_ISREG(earlier.st_mode) &&
        fchmod(fd_, earlier.st_mode & 07777) != 0)
        return Fail(errno);
    if (fsync(fd_) != 0)
        return Fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0)
        return Fail(errno);
    if (rename(temporary_.c_str(), file_.c_str()) != 0)
        return Fail(errno);
    temporary_.clear();
    SyncFolder(FolderOf(file_));
    return true;
}
