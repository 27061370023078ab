#include "DroppedUris.h"

#include <cstring>

#include "Paths.h"

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// ASCII only: URI schemes and host names are compared without case.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

bool PercentDecode(const std::string& in, std::string& out) {
    std::string decoded;
    decoded.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            decoded += in[i];
            continue;
        }
        if (i + 2 >= in.size())
            return false;
        const int hi = HexValue(in[i + 1]);
        const int lo = HexValue(in[i + 2]);
        // A NUL byte would cut the name short when it reaches the file system.
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0))
            return false;
        decoded += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    out = decoded;
    return true;
}

#ifdef _WIN32
bool IsDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// What Explorer drops: "C:\scans\a.raw", "C:/scans/a.raw" or a share,
// "\\server\scans\a.raw".
bool IsWindowsPath(const std::string& s) {
    if (s.size() >= 3 && IsDriveLetter(s[0]) && s[1] == ':' && IsPathSeparator(s[2]))
        return true;
    return s.size() >= 3 && s[0] == '\\' && s[1] == '\\' && s[2] != '\\';
}
#endif

} // namespace

bool LocalPathFromUri(const std::string& uri, std::string& path) {
    // A NUL byte would cut the name short when it reaches the file system.
    if (uri.find('\0') != std::string::npos)
        return false;
    if (!uri.empty() && uri[0] == '/') {
        path = uri;
        return true;
    }
#ifdef _WIN32
    if (IsWindowsPath(uri)) {
        path = uri;
        return true;
    }
#endif
    if (!StartsWithNoCase(uri, "file:"))
        return false;
    std::string rest = uri.substr(5);
    if (rest.compare(0, 2, "//") == 0) {
        // The authority runs to the next slash; only the local host is ours.
        const size_t slash = rest.find('/', 2);
        if (slash == std::string::npos)
            return false;
        const std::string host = rest.substr(2, slash - 2);
        if (!host.empty() && !(host.size() == 9 && StartsWithNoCase(host, "localhost")))
            return false;
        rest = rest.substr(slash);
    }
    if (rest.empty() || rest[0] != '/')
        return false;
    // A query or fragment has no meaning for a file on disk.
    if (rest.find_first_of("?#") != std::string::npos)
        return false;
    std::string decoded;
    if (!PercentDecode(rest, decoded))
        return false;
#ifdef _WIN32
    // "file:///C:/scans/a.raw" names "C:/scans/a.raw".
    if (decoded.size() >= 3 && decoded[0] == '/' && IsDriveLetter(decoded[1]) && decoded[2] == ':')
        decoded.erase(0, 1);
#endif
    path = decoded;
    return true;
}

bool FirstDroppedPath(const std::string& uriList, std::string& first, std::string& path) {
    first.clear();
    size_t start = 0;
    while (start < uriList.size()) {
        size_t end = uriList.find('\n', start);
        if (end == std::string::npos)
            end = uriList.size();
        std::string line = uriList.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        first = line;
        return LocalPathFromUri(line, path);
    }
    return false;
}
