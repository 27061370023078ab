#include "TextConversion.h"

#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <new>

static_assert(sizeof(wchar_t) == 4, "wide text is taken as one UTF-32 code point per wchar_t");

namespace {

// Each call hands out a fresh block and frees the one before, so a caller
// that keeps an old pointer reads freed memory, which the sanitizer build
// reports, instead of quietly reading the next call's text. One pair per
// thread, so that readers on worker threads can each convert their paths.
thread_local std::unique_ptr<char[]> narrowBuffer;
thread_local std::unique_ptr<wchar_t[]> wideBuffer;

bool IsScalarValue(uint32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// Bytes of one UTF-8 sequence, or 0 when the code point is no scalar value.
size_t EncodedLength(uint32_t c) {
    if (!IsScalarValue(c))
        return 0;
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Decodes the sequence at `s`, storing its code point. Returns the number of
// bytes it takes, or 0 for a malformed sequence: a stray continuation byte, a
// sequence cut short, an overlong form (C0 80 for U+0000), a surrogate
// (ED A0 80 for U+D800) or a value above U+10FFFF.
size_t DecodeOne(const unsigned char* s, uint32_t& c) {
    unsigned char lead = s[0];
    size_t length;
    uint32_t smallest;
    if (lead < 0x80) {
        c = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        smallest = 0x80;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        smallest = 0x800;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        smallest = 0x10000;
        c = lead & 0x07;
    } else {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        // The terminator is no continuation byte, so a cut-short sequence
        // stops here without reading past the end.
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (s[i] & 0x3F);
    }
    if (c < smallest || !IsScalarValue(c))
        return 0;
    return length;
}

} // namespace

char* ToMultiByte(const wchar_t* text) {
    narrowBuffer.reset();
    if (!text)
        return nullptr;
    size_t bytes = 0;
    for (const wchar_t* p = text; *p; ++p) {
        size_t n = EncodedLength(static_cast<uint32_t>(*p));
        if (n == 0)
            return nullptr;
        bytes += n;
    }
    narrowBuffer.reset(new (std::nothrow) char[bytes + 1]);
    if (!narrowBuffer)
        return nullptr;
    unsigned char* out = reinterpret_cast<unsigned char*>(narrowBuffer.get());
    for (const wchar_t* p = text; *p; ++p) {
        uint32_t c = static_cast<uint32_t>(*p);
        if (c < 0x80) {
            *out++ = static_cast<unsigned char>(c);
        } else if (c < 0x800) {
            *out++ = static_cast<unsigned char>(0xC0 | (c >> 6));
            *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *out++ = static_cast<unsigned char>(0xE0 | (c >> 12));
            *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else {
            *out++ = static_cast<unsigned char>(0xF0 | (c >> 18));
            *out++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
            *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
    }
    *out = 0;
    return narrowBuffer.get();
}

wchar_t* ToWideChar(const char* text) {
    wideBuffer.reset();
    if (!text)
        return nullptr;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    size_t points = 0;
    for (size_t i = 0; s[i];) {
        uint32_t c = 0;
        size_t n = DecodeOne(s + i, c);
        if (n == 0)
            return nullptr;
        i += n;
        ++points;
    }
    wideBuffer.reset(new (std::nothrow) wchar_t[points + 1]);
    if (!wideBuffer)
        return nullptr;
    wchar_t* out = wideBuffer.get();
    for (size_t i = 0; s[i];) {
        uint32_t c = 0;
        i += DecodeOne(s + i, c);
        *out++ = static_cast<wchar_t>(c);
    }
    *out = 0;
    return wideBuffer.get();
}
