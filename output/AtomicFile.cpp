#include "AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<bool> unnamedAllowed{true};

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

// A rename would put a regular file in the place of a FIFO, a device node or
// a socket, cutting off whoever reads the FIFO or uses the device (as root,
// /dev/null itself).
const char* NotRegular(mode_t mode) {
    return S_ISFIFO(mode)   ? "not a regular file (a FIFO)"
           : S_ISSOCK(mode) ? "not a regular file (a socket)"
           : S_ISCHR(mode)  ? "not a regular file (a character device)"
           : S_ISBLK(mode)  ? "not a regular file (a block device)"
                            : "not a regular file";
}

// The temporary name starts with a dot and ends in ".tmp", so that folder
// listings and globs for the target's own extension pass it by; a long name
// is cut inside it.
std::string TemporaryName(const std::string& folder, const std::string& name) {
    const std::string tail =
        "." + std::to_string(getpid()) + "-" + std::to_string(serial.fetch_add(1)) + ".tmp";
    return folder + "/." + FitName(name, tail.size() + 1) + tail;
}

// The named temporary files of the process, for the signal handler to
// remove: a fixed table, since the handler may not allocate or lock. A slot
// is filled before the file is made and freed once it is renamed or removed.
enum SlotState { kFree, kFilling, kHeld };
// Every member has its initial value, so that the table is zeros in the
// program's image rather than set by code at start (one page touched for
// each of its 16 slots, before main).
struct HeldName {
    std::atomic<int> state{kFree};
    char path[PATH_MAX] = {};
};
// More named temporary files at once than the program ever writes; one past
// them is not removed on a signal.
constexpr int kHeldNames = 16;
HeldName heldNames[kHeldNames];
const int kRemovingSignals[] = {SIGINT, SIGTERM, SIGHUP};
std::once_flag handlersInstalled;

// Async-signal-safe: atomic loads, unlink and raise. SA_RESETHAND has put
// the default action back, so the re-raised signal ends the process as it
// would have without the handler.
void RemoveHeldNames(int signal) {
    const int saved = errno;
    for (HeldName& held : heldNames)
        if (held.state.load() == kHeld)
            unlink(held.path);
    errno = saved;
    raise(signal);
}

// A signal that is ignored (nohup) or has a handler of its own is left so.
void InstallHandlers() {
    for (int signal : kRemovingSignals) {
        struct sigaction earlier;
        if (sigaction(signal, nullptr, &earlier) != 0 || earlier.sa_handler != SIG_DFL ||
            (earlier.sa_flags & SA_SIGINFO))
            continue;
        struct sigaction action = {};
        action.sa_handler = RemoveHeldNames;
        sigemptyset(&action.sa_mask);
        for (int other : kRemovingSignals)
            sigaddset(&action.sa_mask, other);
        action.sa_flags = SA_RESETHAND;
        sigaction(signal, &action, nullptr);
    }
}

int HoldName(const std::string& path) {
    if (path.size() >= PATH_MAX)
        return -1;
    std::call_once(handlersInstalled, InstallHandlers);
    for (int slot = 0; slot < kHeldNames; ++slot) {
        int expected = kFree;
        if (!heldNames[slot].state.compare_exchange_strong(expected, kFilling))
            continue;
        std::memcpy(heldNames[slot].path, path.c_str(), path.size() + 1);
        heldNames[slot].state.store(kHeld);
        return slot;
    }
    return -1;
}

void ReleaseName(int& slot) {
    if (slot >= 0)
        heldNames[slot].state.store(kFree);
    slot = -1;
}

// Gives the unnamed file open at `fd` the name `path`. AT_EMPTY_PATH needs a
// capability most processes lack (ENOENT without it); the file's entry in
// /proc needs none.
bool LinkTo(int fd, const std::string& path) {
    if (linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0)
        return true;
    if (errno != ENOENT && errno != EPERM)
        return false;
    char entry[32];
    std::snprintf(entry, sizeof entry, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, entry, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// The owner and group of `earlier`, or its group alone; false when neither
// may be given, which leaves the process's own.
bool GiveOwner(int fd, const struct stat& earlier) {
    return fchown(fd, earlier.st_uid, earlier.st_gid) == 0 ||
           fchown(fd, static_cast<uid_t>(-1), earlier.st_gid) == 0;
}

} // namespace

AtomicFile::AtomicFile(std::string target) : target_(std::move(target)) {}

AtomicFile::~AtomicFile() {
    Discard();
}

ssize_t AtomicFile::SystemWrite(int fd, const void* data, size_t size) {
    return ::write(fd, data, size);
}

void AtomicFile::SetUnnamedTemporaries(bool allowed) {
    unnamedAllowed.store(allowed);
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
    ReleaseName(signalSlot_);
}

// The unnamed file (O_TMPFILE) is tried first; kernels and filesystems
// without it answer EOPNOTSUPP, EISDIR or EINVAL, and get a named one. Either
// is made with mode 0666 less the umask, like any new file of the user's.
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
        struct stat info;
        if (lstat(file_.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
            return S_ISDIR(info.st_mode) ? Fail(EISDIR) : Fail(NotRegular(info.st_mode));
        if (unnamedAllowed.load()) {
            const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
            if (fd >= 0) {
                fd_ = fd;
                unnamed_ = true;
                buffer_.reserve(kBufferBytes);
                return true;
            }
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
                return Fail(errno);
        }
        return OpenNamed(folder, name);
    } catch (const std::bad_alloc&) {
        return Fail(ENOMEM);
    }
}

// The name is held for the signal handler before the file exists, so that
// no moment has the file and not its entry.
bool AtomicFile::OpenNamed(const std::string& folder, const std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = TemporaryName(folder, name);
        signalSlot_ = HoldName(candidate);
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            unnamed_ = false;
            temporary_.swap(candidate);
            buffer_.reserve(kBufferBytes);
            return true;
        }
        const int error = errno;
        ReleaseName(signalSlot_);
        if (error != EEXIST)
            return Fail(error);
    }
    return Fail(EEXIST);
}

// A link cannot replace a file: a new target gets the unnamed file's name at
// once, an existing one gets a temporary name that is then renamed over it.
// The target is never partial, and only a kill between those two steps
// leaves a named file (already whole and on the disk).
bool AtomicFile::LinkUnnamed(bool replacing) {
    if (!replacing) {
        if (LinkTo(fd_, file_))
            return true;
        if (errno != EEXIST)
            return Fail(errno);
    }
    const size_t slash = file_.rfind('/');
    const std::string name = slash == std::string::npos ? file_ : file_.substr(slash + 1);
    for (int attempt = 0; attempt < 100 && temporary_.empty(); ++attempt) {
        std::string candidate = TemporaryName(FolderOf(file_), name);
        signalSlot_ = HoldName(candidate);
        if (LinkTo(fd_, candidate)) {
            temporary_.swap(candidate);
            break;
        }
        const int error = errno;
        ReleaseName(signalSlot_);
        if (error != EEXIST)
            return Fail(error);
    }
    if (temporary_.empty())
        return Fail(EEXIST);
    if (rename(temporary_.c_str(), file_.c_str()) != 0)
        return Fail(errno);
    temporary_.clear();
    ReleaseName(signalSlot_);
    return true;
}

bool AtomicFile::Commit() {
    if (failed_)
        return false;
    if (fd_ < 0)
        return Fail(EBADF);
    try {
        if (!Flush())
            return false;
        // A file replaced keeps its permissions, so a private capture stays
        // private, and its owner and group, so root does not take a user's
        // file from them; a process that may not give the owner away gives
        // the group where it belongs to it.
        struct stat earlier;
        const bool replacing = lstat(file_.c_str(), &earlier) == 0;
        if (replacing && !S_ISREG(earlier.st_mode))
            return S_ISDIR(earlier.st_mode) ? Fail(EISDIR) : Fail(NotRegular(earlier.st_mode));
        if (replacing) {
            GiveOwner(fd_, earlier);
            // After the owner: changing it clears the set-user-ID bit.
            if (fchmod(fd_, earlier.st_mode & 07777) != 0)
                return Fail(errno);
        }
        if (fsync(fd_) != 0)
            return Fail(errno);
        if (unnamed_) {
            if (!LinkUnnamed(replacing))
                return false;
            close(fd_);
            fd_ = -1;
        } else {
            const int fd = fd_;
            fd_ = -1;
            if (close(fd) != 0)
                return Fail(errno);
            if (rename(temporary_.c_str(), file_.c_str()) != 0)
                return Fail(errno);
            temporary_.clear();
            ReleaseName(signalSlot_);
        }
        SyncFolder(FolderOf(file_));
        return true;
    } catch (const std::bad_alloc&) {
        return Fail(ENOMEM);
    }
}
