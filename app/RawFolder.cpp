#include "RawFolder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

// Names are UTF-8 in the program; u8path and u8string keep them so on
// Windows too, where a path's plain string is in the ANSI code page.

namespace {

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Bytes compare unsigned, whatever the platform's char: UTF-8 keeps code point
// order that way, so "z.raw" comes before "\xC3\xA4.raw" ('ä') everywhere.
bool ByteBefore(char x, char y) {
    return static_cast<unsigned char>(LowerAscii(x)) < static_cast<unsigned char>(LowerAscii(y));
}

bool HasRawExtension(const std::string& name) {
    static const char kExtension[] = ".raw";
    const size_t n = sizeof kExtension - 1;
    if (name.size() <= n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (LowerAscii(name[name.size() - n + i]) != kExtension[i])
            return false;
    return true;
}

bool NameBefore(const std::string& a, const std::string& b) {
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), ByteBefore))
        return true;
    // std::string's own order compares its chars as unsigned char.
    return !std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), ByteBefore) &&
           a < b;
}

} // namespace

std::vector<std::string> RawFileNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::u8path(folder), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().u8string();
        if (!HasRawExtension(name))
            continue;
        std::error_code statError;
        if (fs::is_regular_file(it->path(), statError))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(), NameBefore);
    return names;
}

bool NeighbourRawFile(const std::string& current, int step, std::string& neighbour) {
    if (step == 0)
        return false;
    const fs::path currentPath = fs::u8path(current);
    const std::string name = currentPath.filename().u8string();
    const std::vector<std::string> names = RawFileNames(currentPath.parent_path().u8string());
    // Where `current` stands or would stand: the first name not before it.
    const auto at = std::lower_bound(names.begin(), names.end(), name, NameBefore);
    const bool present = at != names.end() && *at == name;
    const long long here = at - names.begin();
    // Stepping back from a name that is not in the list starts from the
    // name after it, so one step lands on the name just before it.
    const long long target = step > 0 ? here + (present ? step : step - 1) : here + step;
    if (target < 0 || target >= static_cast<long long>(names.size()))
        return false;
    neighbour =
        (currentPath.parent_path() / fs::u8path(names[static_cast<size_t>(target)])).u8string();
    return true;
}
