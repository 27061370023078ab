#include "Platform.h"

#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <memory>
#include <vector>

#include <FL/Fl_Window.H>

#ifdef _WIN32

#include <windows.h>

#include <FL/x.H>

namespace {
const char kPathSeparator = '\\';
const int kIconResource = 107;
} // namespace

void SetWindowIcon(Fl_Window* window) {
    window->icon(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconResource)));
}

#else

#include <FL/Fl_PNG_Image.H>

#include "AppIcons.h"

namespace {
const char kPathSeparator = '/';
}

void SetWindowIcon(Fl_Window* window) {
    std::vector<std::unique_ptr<Fl_PNG_Image>> decoded;
    std::vector<const Fl_RGB_Image*> usable;
    for (int i = 0; i < kAppIconCount; ++i) {
        decoded.push_back(
            std::make_unique<Fl_PNG_Image>("window icon", kAppIcons[i].data, kAppIcons[i].size));
        if (decoded.back()->w() > 0 && decoded.back()->h() > 0)
            usable.push_back(decoded.back().get());
    }
    // The window keeps copies of its icons, so ours can go at once.
    if (!usable.empty())
        window->icons(usable.data(), static_cast<int>(usable.size()));
}

#endif

std::string StartDirectoryFromArgv0(const char* argv0) {
    if (argv0 == nullptr || *argv0 == '\0')
        return std::string();
    const char* last = std::strrchr(argv0, kPathSeparator);
    if (last == nullptr)
        return std::string(argv0);
    return std::string(argv0, last);
}

void KeepFrameMemoryForReuse() {
#if defined(__GLIBC__)
    // Frames of up to 8000 x 1504 (36 MB of RGB) come from the heap and stay
    // there when freed; larger ones are mapped and unmapped as before, so an
    // occasional huge image is handed back whole. At most this much free
    // memory is kept at the top of the heap.
    constexpr int kLargestReusedBlock = 64 << 20;
    constexpr int kLargestKeptFree = 192 << 20;
    mallopt(M_MMAP_THRESHOLD, kLargestReusedBlock);
    mallopt(M_TRIM_THRESHOLD, kLargestKeptFree);
    // One heap for every thread: the window's workers (a reference's reader,
    // the correction's tables, the store they leave for the corrected frame)
    // allocate what the window then frees and allocates again, and a block
    // freed into a worker's own arena would not serve the window's next
    // frame.
    mallopt(M_ARENA_MAX, 1);
#endif
}
