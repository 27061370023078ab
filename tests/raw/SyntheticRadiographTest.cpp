/*
 * Tests the synthetic radiograph generator and the make-raw tool built on it. Images are width by
 * 1504 levels; the same options always give the same levels, each level stays within the bit
 * depth, and invalid options give no levels. A written image must load in DentalRAWReader, show a
 * dark background and yield a threshold window, and be stored as little-endian 16-bit values. The
 * tool is run as a child process and judged by its exit status and by comparing its file with the
 * library's own Write.
 */
#include "SyntheticRadiograph.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DentalRAWReader.h"
#include "TempDir.h"
#include "TextConversion.h"

namespace {

SyntheticRadiographOptions Options(int32_t width, int32_t bits, uint64_t seed) {
    SyntheticRadiographOptions o;
    o.width = width;
    o.bits = bits;
    o.seed = seed;
    return o;
}

// A file that cannot be opened reads as an empty vector, so size checks fail rather than crash.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(SyntheticRadiograph, SameOptionsGiveTheSameImage) {
    SyntheticRadiograph a(Options(300, 12, 4));
    SyntheticRadiograph b(Options(300, 12, 4));
    SyntheticRadiograph c(Options(300, 12, 5));
    // 300 columns by 1504 rows.
    ASSERT_EQ(a.Levels().size(), 300u * 1504u);
    EXPECT_TRUE(a.Levels() == b.Levels());
    EXPECT_FALSE(a.Levels() == c.Levels());
}

TEST(SyntheticRadiograph, LevelsStayInTheirRange) {
    for (int32_t bits : {8, 12, 16}) {
        SCOPED_TRACE(bits);
        SyntheticRadiograph image(Options(200, bits, 1));
        // The top level is 2^bits - 1: 255, 4095 and 65535 for the three depths.
        const uint16_t top = static_cast<uint16_t>((1u << bits) - 1u);
        EXPECT_EQ(image.TopLevel(), top);
        uint16_t highest = 0;
        for (uint16_t v : image.Levels())
            highest = v > highest ? v : highest;
        EXPECT_LE(highest, top);
        EXPECT_GT(highest, top / 2) << "the teeth should be bright";
    }
}

TEST(SyntheticRadiograph, InvalidOptionsGiveNoImage) {
    // Zero and negative widths, 7 and 17 bits on either side of the 8..16 range, and one past
    // kMaxWidth; Valid must refuse each, and the constructor must then leave the levels empty.
    for (const auto& o : {Options(0, 12, 1), Options(-5, 12, 1), Options(10, 7, 1),
                          Options(10, 17, 1), Options(SyntheticRadiograph::kMaxWidth + 1, 12, 1)}) {
        EXPECT_FALSE(SyntheticRadiograph::Valid(o));
        EXPECT_TRUE(SyntheticRadiograph(o).Levels().empty());
    }
}

// What the program's main window relies on: most of the dark background
// below a tenth of the range, and a threshold window found above it.
TEST(SyntheticRadiograph, GivesTheDetectionARealWindow) {
    TempDir dir;
    for (int32_t width : {2000, 800}) {
        SCOPED_TRACE(width);
        SyntheticRadiograph image(Options(width, 12, 1));
        std::string path = dir.file("synthetic.raw");
        ASSERT_TRUE(image.Write(path));
        DentalRAWReader reader;
        // The converted path is copied into widePath before Load.
        const wchar_t* wide = ToWideChar(path.c_str());
        ASSERT_NE(wide, nullptr);
        std::wstring widePath(wide);
        ASSERT_TRUE(reader.Load(widePath.c_str()));
        EXPECT_EQ(reader.Width(), width);

        size_t dark = 0;
        for (uint16_t v : image.Levels())
            dark += v < reader.MaxLevel() / 10;
        EXPECT_GT(dark, image.Levels().size() / 10);

        ThresholdInfo info;
        ASSERT_TRUE(reader.DetectThreshold(info));
        // The window must sit above the dark background, span at least 50 levels and stay below
        // the top level.
        EXPECT_GT(info.min, reader.MaxLevel() / 10);
        EXPECT_GE(info.wide, 50) << "a window of a few levels shows nothing";
        EXPECT_LT(info.max, reader.MaxLevel());
    }
}

TEST(SyntheticRadiograph, WriteIsLittleEndian) {
    TempDir dir;
    SyntheticRadiograph image(Options(10, 16, 3));
    std::string path = dir.file("x.raw");
    ASSERT_TRUE(image.Write(path));
    std::vector<uint8_t> bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size(), image.Levels().size() * 2);
    for (size_t i = 0; i < image.Levels().size(); ++i) {
        // Low byte first, then high byte.
        ASSERT_EQ(bytes[2 * i] | (bytes[2 * i + 1] << 8), image.Levels()[i]) << "pixel " << i;
    }
    // A folder that does not exist makes Write report failure.
    EXPECT_FALSE(image.Write(dir.file("no/such/folder.raw")));
}

int RunMakeRaw(const std::string& arguments) {
    // MAKE_RAW_PATH comes from the build; stderr is discarded, and a tool that does not exit
    // normally, for example on a signal, gives -1.
    std::string command = std::string(MAKE_RAW_PATH) + " " + arguments + " 2>/dev/null";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MakeRaw, WritesTheLibrarysImage) {
    TempDir dir;
    std::string out = dir.file("out.raw");
    // The tool's file must equal the library's Write for the same options byte for byte: 120 x
    // 1504 levels at 2 bytes each.
    ASSERT_EQ(RunMakeRaw("--width 120 --bits 10 --seed 9 " + out), 0);
    SyntheticRadiograph image(Options(120, 10, 9));
    std::string reference = dir.file("reference.raw");
    ASSERT_TRUE(image.Write(reference));
    std::vector<uint8_t> written = ReadBytes(out);
    EXPECT_EQ(written.size(), 120u * 1504u * 2u);
    EXPECT_TRUE(written == ReadBytes(reference));
}

TEST(MakeRaw, RefusesBadArguments) {
    TempDir dir;
    const std::string out = dir.file("bad.raw");
    // Each list must give exit status 2: no arguments, a flag with no value, a zero, non-numeric
    // or negative width, bits out of range, a negative seed, an unknown flag, and two output
    // paths.
    const char* cases[] = {
        "",
        "--width",
        "--width 0 OUT",
        "--width 12x OUT",
        "--width -4 OUT",
        "--bits 7 OUT",
        "--bits 17 OUT",
        "--seed -1 OUT",
        "--frobnicate OUT",
        "OUT OUT",
    };
    for (std::string args : cases) {
        // Each OUT placeholder becomes the temporary output path.
        for (size_t at; (at = args.find("OUT")) != std::string::npos;)
            args.replace(at, 3, out);
        SCOPED_TRACE(args);
        EXPECT_EQ(RunMakeRaw(args), 2);
    }
    // Good arguments with an unwritable path still fail, and --help succeeds.
    EXPECT_NE(RunMakeRaw(dir.file("no/such/folder.raw")), 0);
    EXPECT_EQ(RunMakeRaw("--help"), 0);
}

} // namespace
