/*
 * Decides whether a command may overwrite an existing file with its CSV. MayReplaceCsv first
 * compares the target's identity with each input and refuses if they are the same file. It then
 * reads just enough of the target to check its first line. IsRegularOutput and OpenForReading are
 * built twice: once on Windows file IDs with UTF-16 names, once on POSIX stat and open.
 */
#include "OutputTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include "TextConversion.h"
#endif

#ifdef _WIN32
namespace {

// Windows' stat() has no inode numbers and takes names in the ANSI code
// page: a file is known by its volume serial number and file index, and
// opened by its UTF-16 name. `regular` is false for a folder or a device.
struct FileIdentity {
    bool regular = false;
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
};

// False when the name cannot be converted, opened or queried. `id` is filled only on success.
bool Identify(const std::string& path, FileIdentity& id) {
    const wchar_t* wide = ToWideChar(path.c_str());
    if (!wide)
        return false;
    // Access 0 opens the file only to query it, and all share modes let it open while others hold
    // it. FILE_FLAG_BACKUP_SEMANTICS lets a folder open, so it is reported as not regular instead
    // of failing.
    const HANDLE file = CreateFileW(wide, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    // A pipe or console handle is not of type FILE_TYPE_DISK, so devices are rejected like
    // folders.
    const bool disk = GetFileType(file) == FILE_TYPE_DISK;
    CloseHandle(file);
    if (!known)
        return false;
    id.regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && disk;
    id.volume = info.dwVolumeSerialNumber;
    id.indexHigh = info.nFileIndexHigh;
    id.indexLow = info.nFileIndexLow;
    return true;
}

} // namespace

bool OutputTarget::IsRegularOutput(const std::string& input, const std::string& output,
                                   bool& same) {
    FileIdentity out;
    if (!Identify(output, out) || !out.regular)
        return false;
    FileIdentity in;
    // `same` stays false when the input cannot be identified. A name that cannot be opened cannot
    // be this output.
    same = Identify(input, in) && in.volume == out.volume && in.indexHigh == out.indexHigh &&
           in.indexLow == out.indexLow;
    return true;
}

int OutputTarget::OpenForReading(const std::string& path) {
    const wchar_t* wide = ToWideChar(path.c_str());
    return wide ? _wopen(wide, _O_RDONLY | _O_BINARY) : -1;
}
#else
bool OutputTarget::IsRegularOutput(const std::string& input, const std::string& output,
                                   bool& same) {
    struct stat out;
    if (stat(output.c_str(), &out) != 0 || !S_ISREG(out.st_mode))
        return false;
    struct stat in;
    // Device and inode together identify a file, so a hard link or a path through a symlink still
    // counts as the same file.
    same = stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino;
    return true;
}

int OutputTarget::OpenForReading(const std::string& path) {
    // O_NONBLOCK keeps a FIFO's open from waiting for a writer.
    return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}
#endif

// Two bytes beyond the header tell LF from CRLF; the first line of a longer
// file is all that is read.
bool OutputTarget::MayReplaceCsv(const std::string& output, const std::string& header,
                                 const std::string& kind, const std::vector<Input>& inputs,
                                 std::string& reason) {
    bool same = false;
    // If the output is not a regular file, the first input already returns true. Later inputs only
    // test identity.
    for (const Input& input : inputs) {
        if (!IsRegularOutput(input.path, output, same))
            return true;
        if (same) {
            reason = "it is " + input.role;
            return false;
        }
    }
    // With no inputs, this call only checks that the output is a regular file; `same` is ignored.
    if (inputs.empty() && !IsRegularOutput(output, output, same))
        return true;
    // For header "index,value" (n = 11), 13 bytes are read. "index,value\n1,…" passes on head[11]
    // == '\n', and "index,value\r\n" passes only when all 13 bytes arrived.
    std::string head(header.size() + 2, '\0');
    long got = -1;
    const int fd = OpenForReading(output);
    if (fd >= 0) {
        got = static_cast<long>(read(fd, &head[0], static_cast<unsigned>(head.size())));
        close(fd);
    }
    // An empty file is replaced. A failed open leaves got at -1, so it falls through and is
    // refused as not of this kind.
    if (got == 0)
        return true;
    const size_t n = header.size();
    const bool headed = got > static_cast<long>(n) && head.compare(0, n, header) == 0 &&
                        (head[n] == '\n' || (got == static_cast<long>(n) + 2 && head[n] == '\r' &&
                                             head[n + 1] == '\n'));
    if (!headed) {
        reason = "it is not " + kind + " (its first line is not " + header + ")";
        return false;
    }
    return true;
}
