#include "TextConversion.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

struct Name {
    const char* label;
    std::string utf8;
    std::wstring wide;
};

// Wide text is UTF-16 on Windows: a code point above U+FFFF is a surrogate
// pair there (U+1F9B7 is D83E DDB7), one wchar_t elsewhere.
#ifdef _WIN32
const std::wstring kTooth{static_cast<wchar_t>(0xD83E), static_cast<wchar_t>(0xDDB7)};
const std::wstring kLast{static_cast<wchar_t>(0xDBFF), static_cast<wchar_t>(0xDFFF)};
#else
const std::wstring kTooth{static_cast<wchar_t>(0x1F9B7)};
const std::wstring kLast{static_cast<wchar_t>(0x10FFFF)};
#endif

// One name for each length of UTF-8 sequence, and the empty name.
const Name kNames[] = {
    {"ascii", "image_01.raw", L"image_01.raw"},
    {"twoByte", "r\xC3\xB6ntgen_\xC3\xA4.raw",
     std::wstring{L'r', 0xF6, L'n', L't', L'g', L'e', L'n', L'_', 0xE4, L'.', L'r', L'a', L'w'}},
    {"threeByte", "\xE6\xAD\xAF\xE7\xA7\x91.raw",
     std::wstring{0x6B6F, 0x79D1, L'.', L'r', L'a', L'w'}},
    {"fourByte", "\xF0\x9F\xA6\xB7", kTooth},
    {"edges",
     "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
     std::wstring{0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFF} + kLast},
    {"empty", "", L""},
};

void PrintTo(const Name& n, std::ostream* os) {
    *os << n.label;
}

class RoundTrip : public ::testing::TestWithParam<Name> {};

TEST_P(RoundTrip, BothDirections) {
    const Name& n = GetParam();
    const wchar_t* wide = ToWideChar(n.utf8.c_str());
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::wstring(wide), n.wide);
    const char* narrow = ToMultiByte(n.wide.c_str());
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(std::string(narrow), n.utf8);
}

INSTANTIATE_TEST_SUITE_P(Names, RoundTrip, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(TextConversion, NullGivesNull) {
    EXPECT_EQ(ToMultiByte(nullptr), nullptr);
    EXPECT_EQ(ToWideChar(nullptr), nullptr);
}

// Each of these would otherwise decode to some other name, or to part of one.
TEST(TextConversion, MalformedUtf8GivesNull) {
    const char* cases[] = {
        "\x80",                 // continuation byte without a lead
        "abc\xC3",              // sequence cut short by the end
        "\xC3(",                // sequence cut short by an ASCII byte
        "\xE6\xAD",             // three-byte sequence with two
        "\xC0\x80",             // overlong U+0000
        "\xE0\x80\xAF",         // overlong '/'
        "\xF0\x82\x82\xAC",     // overlong U+20AC
        "\xED\xA0\x80",         // surrogate U+D800
        "\xED\xBF\xBF",         // surrogate U+DFFF
        "\xF4\x90\x80\x80",     // U+110000
        "\xF8\x88\x80\x80\x80", // five-byte form
        "\xFF",                 // never a UTF-8 byte
    };
    for (const char* text : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        EXPECT_EQ(ToWideChar(text), nullptr);
    }
}

TEST(TextConversion, WideValuesThatAreNoScalarValueGiveNull) {
    // A 16-bit wchar_t holds no value above U+FFFF: there the lone
    // surrogates are all there is to refuse.
#ifdef _WIN32
    const wchar_t cases[] = {static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0xDFFF)};
#else
    const wchar_t cases[] = {static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0xDFFF),
                             static_cast<wchar_t>(0x110000), static_cast<wchar_t>(-1)};
#endif
    for (wchar_t c : cases) {
        SCOPED_TRACE(static_cast<long>(c));
        std::wstring text = L"name";
        text.push_back(c);
        EXPECT_EQ(ToMultiByte(text.c_str()), nullptr);
    }
}

// The two functions keep separate buffers: a narrow result survives a wide
// conversion and the other way round.
TEST(TextConversion, BuffersAreSeparate) {
    const char* narrow = ToMultiByte(L"\u00e9t\u00e9");
    ASSERT_NE(narrow, nullptr);
    const wchar_t* wide = ToWideChar("hiver");
    ASSERT_NE(wide, nullptr);
    EXPECT_STREQ(narrow, "\xC3\xA9t\xC3\xA9");
    ASSERT_NE(ToMultiByte(L"printemps"), nullptr);
    EXPECT_STREQ(wide, L"hiver");
}

} // namespace
