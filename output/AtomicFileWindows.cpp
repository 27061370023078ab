#include "AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <new>
#include <utility>

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include "TextConversion.h"

// Windows' rename() refuses to replace a file, so the temporary file is moved
// over the target with MoveFileExW, and FlushFileBuffers stands in for
// fsync. Names are UTF-8 here and UTF-16 for the system. Symbolic links are
// not followed: on Windows they need rights a user rarely has, and a moved
// file replaces the link itself. A target that another program holds open
// without sharing deletion (as most programs open files) stays as it was and
// Commit() fails with the system's reason.

namespace {

std::atomic<unsigned> serial{0};

// Both separators are Windows'; "C:\\scans\\a.png" is in "C:\\scans".
size_t LastSeparator(const std::string& path) {
    return path.find_last_of("\\/");
}

std::string FolderOf(const std::string& path) {
    const size_t slash = LastSeparator(path);
    if (slash == std::string::npos)
        return ".";
    if (slash == 0 || (slash == 2 && path[1] == ':'))
        return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

std::wstring Wide(const std::string& text) {
    const wchar_t* wide = ToWideChar(text.c_str());
    return wide ? std::wstring(wide) : std::wstring();
}

// The system's own text for an error code, without its closing line break.
std::string SystemMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (n > 0 && text) {
        const char* narrow = ToMultiByte(text);
        if (narrow)
            message = narrow;
    }
    if (text)
        LocalFree(text);
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    if (message.empty())
        message = "Windows error " + std::to_string(code);
    return message;
}

} // namespace

AtomicFile::AtomicFile(std::string target) : target_(std::move(target)) {}

AtomicFile::~AtomicFile() {
    Discard();
}

// One _write() takes at most INT_MAX bytes; the buffer is far smaller.
ssize_t AtomicFile::SystemWrite(int fd, const void* data, size_t size) {
    return _write(fd, data, static_cast<unsigned>(size < INT_MAX ? size : INT_MAX));
}

void AtomicFile::Discard() {
    if (fd_ >= 0) {
        _close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        const std::wstring wide = Wide(temporary_);
        if (!wide.empty())
            _wunlink(wide.c_str());
        temporary_.clear();
    }
}

// The same temporary name as elsewhere: a dot, the target's name, the
// process and a serial number, ".tmp".
bool AtomicFile::Open() {
    if (failed_ || fd_ >= 0)
        return false;
    try {
        file_ = target_;
        const std::string folder = FolderOf(file_);
        const size_t slash = LastSeparator(file_);
        const std::string name = slash == std::string::npos ? file_ : file_.substr(slash + 1);
        if (name.empty())
            return Fail(EISDIR);
        const std::string joined =
            folder.back() == '\\' || folder.back() == '/' ? folder : folder + "\\";
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string candidate = joined + "." + name + "." + std::to_string(_getpid()) + "-" +
                                    std::to_string(serial.fetch_add(1)) + ".tmp";
            const std::wstring wide = Wide(candidate);
            if (wide.empty())
                return Fail(EILSEQ);
            const int fd =
                _wopen(wide.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                       _S_IREAD | _S_IWRITE);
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

bool AtomicFile::Commit() {
    if (failed_)
        return false;
    if (fd_ < 0)
        return Fail(EBADF);
    if (!Flush())
        return false;
    // Failures of the system calls below carry Windows' own reason.
    auto failWith = [this](DWORD code) {
        if (!failed_) {
            failed_ = true;
            error_ = SystemMessage(code);
        }
        Discard();
        return false;
    };
    try {
        const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
        if (handle == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle))
            return failWith(GetLastError());
        const int fd = fd_;
        fd_ = -1;
        if (_close(fd) != 0)
            return Fail(errno);
        const std::wstring from = Wide(temporary_);
        const std::wstring to = Wide(file_);
        if (from.empty() || to.empty())
            return Fail(EILSEQ);
        if (!MoveFileExW(from.c_str(), to.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return failWith(GetLastError());
    } catch (const std::bad_alloc&) {
        return Fail(ENOMEM);
    }
    temporary_.clear();
    return true;
}
