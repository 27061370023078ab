#include "Paths.h"

#include <algorithm>

bool IsPathSeparator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

namespace {

size_t LastSeparator(const std::string& path) {
    const auto at = std::find_if(path.rbegin(), path.rend(), IsPathSeparator);
    return at == path.rend() ? std::string::npos : static_cast<size_t>(path.rend() - at) - 1;
}

} // namespace

std::string FolderOf(const std::string& path) {
    const size_t slash = LastSeparator(path);
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = LastSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string NameBeside(const std::string& path, const char* ending) {
    std::string name = NameOf(path);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return (name.empty() ? std::string("image") : name) + ending;
}

std::string ChooserFolder(const std::string& path, const std::string& fallback) {
    const std::string folder = FolderOf(path);
    return folder.empty() ? fallback : folder;
}
