#include "TextConversion.h"

#include <memory>
#include <new>

#include <windows.h>

// Windows' wide text is UTF-16, so one wchar_t is a code unit and a code
// point above U+FFFF takes a surrogate pair (U+1F600 is D83D DE00). The
// system converts; its strict flags refuse what the portable build refuses: a
// lone surrogate on the wide side, malformed UTF-8 on the narrow one.

namespace {

thread_local std::unique_ptr<char[]> narrowBuffer;
thread_local std::unique_ptr<wchar_t[]> wideBuffer;

} // namespace

char* ToMultiByte(const wchar_t* text) {
    narrowBuffer.reset();
    if (!text)
        return nullptr;
    // The length includes the terminator, since the input's -1 asks for it.
    const int bytes =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return nullptr;
    narrowBuffer.reset(new (std::nothrow) char[static_cast<size_t>(bytes)]);
    if (!narrowBuffer)
        return nullptr;
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, narrowBuffer.get(), bytes,
                            nullptr, nullptr) != bytes) {
        narrowBuffer.reset();
        return nullptr;
    }
    return narrowBuffer.get();
}

wchar_t* ToWideChar(const char* text) {
    wideBuffer.reset();
    if (!text)
        return nullptr;
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (units <= 0)
        return nullptr;
    wideBuffer.reset(new (std::nothrow) wchar_t[static_cast<size_t>(units)]);
    if (!wideBuffer)
        return nullptr;
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wideBuffer.get(), units) !=
        units) {
        wideBuffer.reset();
        return nullptr;
    }
    return wideBuffer.get();
}
