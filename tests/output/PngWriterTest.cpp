#include "PngWriter.h"

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FailingWrites.h"
#include "PngReadBack.h"
#include "TempDir.h"

namespace {

// Neighbouring pixels differ and every row differs from the next, so a
// swapped byte order, a dropped row or a transposed picture cannot pass.
template <class T> std::vector<T> Pattern(int width, int height, unsigned multiplier) {
    std::vector<T> v(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<T>(i * multiplier + i / width);
    return v;
}

TEST(PngWriter, EightBitGreyReadsBackByteForByte) {
    TempDir dir;
    const auto values = Pattern<uint8_t>(/*width=*/37, /*height=*/1504, 7);
    std::string error;
    ASSERT_TRUE(PngWriter::WriteGrey8(dir.file("g.png"), values.data(), 37, 1504, error)) << error;
    PngReadBack png;
    ASSERT_TRUE(png.Read(dir.file("g.png")));
    EXPECT_EQ(png.width, 37);
    EXPECT_EQ(png.height, 1504);
    EXPECT_EQ(png.depth, 8);
    EXPECT_EQ(png.channels, "gray");
    EXPECT_TRUE(png.grey8 == values);
}

// The bytes made in memory are a PNG file: written out as they are,
// ImageMagick reads the pattern back.
TEST(PngWriter, EncodedInMemoryReadsBack) {
    TempDir dir;
    const auto values = Pattern<uint8_t>(/*width=*/19, /*height=*/23, 5);
    std::string png = "kept";
    std::string error;
    EXPECT_FALSE(PngWriter::EncodeGrey8(values.data(), 0, 23, png, error));
    EXPECT_EQ(png, "kept");
    ASSERT_TRUE(PngWriter::EncodeGrey8(values.data(), 19, 23, png, error)) << error;
    std::ofstream(dir.file("m.png"), std::ios::binary) << png;
    PngReadBack back;
    ASSERT_TRUE(back.Read(dir.file("m.png")));
    EXPECT_EQ(back.width, 19);
    EXPECT_EQ(back.height, 23);
    EXPECT_TRUE(back.grey8 == values);
}

TEST(PngWriter, SixteenBitGreyKeepsEveryLevel) {
    TempDir dir;
    auto values = Pattern<uint16_t>(/*width=*/29, /*height=*/1504, 2053);
    values[0] = 0x1234; // high and low bytes differ: the byte order shows
    values[1] = 65535;
    std::string error;
    ASSERT_TRUE(PngWriter::WriteGrey16(dir.file("l.png"), values.data(), 29, 1504, error)) << error;
    PngReadBack png;
    ASSERT_TRUE(png.Read(dir.file("l.png")));
    EXPECT_EQ(png.depth, 16);
    EXPECT_EQ(png.channels, "gray");
    ASSERT_EQ(png.grey16.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(png.grey16[i], values[i]) << "at x " << i % 29 << ", y " << i / 29;
}

TEST(PngWriter, RgbKeepsEachChannelInPlace) {
    TempDir dir;
    // The three channels of a pixel differ, and so do neighbouring pixels: a
    // swapped channel order or a grey file cannot pass.
    std::vector<uint8_t> rgb(3 * 31 * 1504);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<uint8_t>(i % 3 == 0 ? i / 3 : (i % 3 == 1 ? 255 - i / 3 : i * 7));
    std::string error;
    ASSERT_TRUE(PngWriter::WriteRgb8(dir.file("c.png"), rgb.data(), 31, 1504, error)) << error;
    PngReadBack png;
    ASSERT_TRUE(png.Read(dir.file("c.png")));
    EXPECT_EQ(png.width, 31);
    EXPECT_EQ(png.height, 1504);
    EXPECT_EQ(png.depth, 8);
    EXPECT_NE(png.channels, "gray");
    EXPECT_TRUE(png.rgb8 == rgb);
}

// Text chunks go before the pixels, which read back as they were written.
TEST(PngWriter, TextChunksSayWhatTheyAreGiven) {
    TempDir dir;
    const auto grey = Pattern<uint8_t>(/*width=*/23, /*height=*/1504, 5);
    const std::vector<uint8_t> rgb(3 * grey.size(), 77);
    const std::vector<PngWriter::Text> texts = {{"Display window", "500,2500"},
                                                {"Colour table", "viridis"}};
    std::string error;
    ASSERT_TRUE(PngWriter::WriteGrey8(dir.file("g.png"), grey.data(), 23, 1504, texts, error))
        << error;
    ASSERT_TRUE(PngWriter::WriteRgb8(dir.file("c.png"), rgb.data(), 23, 1504, texts, error))
        << error;
    for (const char* name : {"g.png", "c.png"}) {
        SCOPED_TRACE(name);
        for (const PngWriter::Text& t : texts) {
            std::string text;
            EXPECT_TRUE(PngReadBack::Text(dir.file(name), t.key, text)) << t.key;
            EXPECT_EQ(t.value, text);
        }
        std::string none;
        EXPECT_FALSE(PngReadBack::Text(dir.file(name), "Comment", none));
    }
    PngReadBack png;
    ASSERT_TRUE(png.Read(dir.file("g.png")));
    EXPECT_TRUE(png.grey8 == grey);
    ASSERT_TRUE(png.Read(dir.file("c.png")));
    EXPECT_TRUE(png.rgb8 == rgb);
}

TEST(PngWriter, FailedWriteKeepsTheEarlierFileAndSaysWhy) {
    TempDir dir;
    const std::string target = dir.file("g.png");
    std::ofstream(target) << "earlier";
    const auto values = Pattern<uint8_t>(2000, 1504, 13);
    std::string error;
    {
        FailingWrites failing(/*bytes=*/1000, EIO);
        EXPECT_FALSE(PngWriter::WriteGrey8(target, values.data(), 2000, 1504, error));
    }
    EXPECT_EQ(error, "Input/output error");
    EXPECT_TRUE(FileContents(target) == "earlier");

    EXPECT_FALSE(PngWriter::WriteGrey8(target, values.data(), 0, 1504, error));
    EXPECT_EQ(error, "no pixels to write");
}

} // namespace
