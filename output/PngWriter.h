#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Greyscale and RGB PNG files, written through AtomicFile: either the whole new file
// is at the target or the target is as it was. Rows are `width` values long,
// top row first, and `values` holds at least width * height of them.
namespace PngWriter {

// zlib's fastest level (see the filter choice in PngWriter.cpp); the
// export benchmark compresses at the same level.
constexpr int kCompressionLevel = 1;

// 8 bits per pixel, 0 black, 255 white. False with `error` set (the
// system's or the PNG library's message) when the file cannot be
// written, or when width or height is not positive.
bool WriteGrey8(const std::string& path, const uint8_t* values, int32_t width, int32_t height,
                std::string& error);
// 8 bits per channel, three bytes per pixel (red, green, blue), as the
// colour-table renders give them; `rgb` holds 3 * width * height bytes.
bool WriteRgb8(const std::string& path, const uint8_t* rgb, int32_t width, int32_t height,
               std::string& error);
// A tEXt chunk written before the pixels: `key` 1 to 79 printable Latin-1
// characters ("Display window"), `value` its text.
struct Text {
    std::string key;
    std::string value;
};
// WriteGrey8 and WriteRgb8 with the chunks `texts`, in their order.
bool WriteGrey8(const std::string& path, const uint8_t* values, int32_t width, int32_t height,
                const std::vector<Text>& texts, std::string& error);
bool WriteRgb8(const std::string& path, const uint8_t* rgb, int32_t width, int32_t height,
               const std::vector<Text>& texts, std::string& error);
// 16 bits per pixel, the values themselves, lossless.
bool WriteGrey16(const std::string& path, const uint16_t* values, int32_t width, int32_t height,
                 std::string& error);
// The 8-bit PNG's bytes in `png`, for a picture held in memory (a page's
// data URI). False, with `error` set and `png` untouched, when width or
// height is not positive or memory runs out.
bool EncodeGrey8(const uint8_t* values, int32_t width, int32_t height, std::string& png,
                 std::string& error);
} // namespace PngWriter
