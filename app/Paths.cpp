/*
 * Splits file paths at this platform's separators into folder and name, and derives save names and
 * chooser folders from them. `LastSeparator` finds the cut point that `FolderOf` and `NameOf`
 * share. `ShownName` walks a name one valid UTF-8 sequence at a time, replacing each byte that
 * starts none.
 */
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
    // Converts the reverse position to an index: for "/data/jaw.raw" the '/' found gives rend() -
    // at = 6, minus one is index 5.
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
    // A leading dot is not cut, so the result is "image" only when the name is empty, as for a
    // path ending in a separator.
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return (name.empty() ? std::string("image") : name) + ending;
}

std::string ChooserFolder(const std::string& path, const std::string& fallback) {
    const std::string folder = FolderOf(path);
    return folder.empty() ? fallback : folder;
}

namespace {

// The length of the valid UTF-8 sequence at `at` (overlong forms, surrogates
// and code points past U+10FFFF refused); 0 when there is none.
size_t SequenceAt(const std::string& s, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    size_t n = 0;
    unsigned char low = 0x80, high = 0xBF;
    // Leads 0x80 to 0xC1 and above 0xF4 reach the final branch and return 0; 0xC0 and 0xC1 could
    // only start overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        // The narrowed second-byte ranges refuse overlong forms after 0xE0 and 0xF0, surrogates
        // after 0xED, and code points above U+10FFFF after 0xF4.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the string is refused.
    if (at + n > s.size() || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (size_t i = 2; i < n; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    return n;
}

} // namespace

std::string ShownName(const std::string& name) {
    std::string shown;
    shown.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        const size_t n = SequenceAt(name, i);
        if (n == 0) {
            // Only one byte is skipped, so "\xE2\x82" gives two replacement characters.
            shown += "\xEF\xBF\xBD";
            ++i;
        } else {
            shown.append(name, i, n);
            i += n;
        }
    }
    return shown;
}
