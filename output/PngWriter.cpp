#include "PngWriter.h"

#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

#include <png.h>

#include "AtomicFile.h"

namespace {

// What the library's callbacks share with the writer. Plain data only: the
// library leaves a failing call by longjmp, which skips C++ destructors.
// The bytes go to `file`, or to `memory` when `file` is null.
struct Sink {
    AtomicFile* file;
    std::string* memory;
    char message[160];
};

// An append that runs out of memory is turned into the library's error
// here, so no exception crosses its C frames.
bool Append(std::string& memory, const png_bytep data, png_size_t size) {
    try {
        memory.append(reinterpret_cast<const char*>(data), size);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void WriteBytes(png_structp png, png_bytep data, png_size_t size) {
    Sink* sink = static_cast<Sink*>(png_get_io_ptr(png));
    if (sink->file ? !sink->file->Write(data, size) : !Append(*sink->memory, data, size))
        png_error(png, sink->file ? "write failed" : "out of memory");
}

void FlushNothing(png_structp) {}

void OnError(png_structp png, png_const_charp message) {
    Sink* sink = static_cast<Sink*>(png_get_error_ptr(png));
    std::strncpy(sink->message, message, sizeof sink->message - 1);
    sink->message[sizeof sink->message - 1] = 0;
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// The frame that calls setjmp holds nothing with a destructor, so the
// library's longjmp out of a failing call leaves no object half alive.
// Sensor noise leaves deflate little to find: on a 2000 x 1504 radiograph
// the Up filter at level 1 gives 1.82 MB in 74 ms, where no filter at level
// 6 gives 1.95 MB in 195 ms and every filter at level 6 1.54 MB in 335 ms.
bool Encode(Sink& sink, const void* values, int32_t width, int32_t height, int bits, int channels,
            png_text* texts = nullptr, int textCount = 0) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, OnError, OnWarning);
    if (!png) {
        std::strcpy(sink.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::strcpy(sink.message, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, WriteBytes, FlushNothing);
    // The library turns away rows over a million pixels unless told; RAW
    // images can be wider.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_set_compression_level(png, PngWriter::kCompressionLevel);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bits,
                 channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (textCount > 0)
        png_set_text(png, info, texts, textCount);
    png_write_info(png, info);
    // PNG stores 16-bit samples high byte first; the values are in host order.
    if (bits == 16) {
        const uint16_t probe = 1;
        if (*reinterpret_cast<const uint8_t*>(&probe) == 1)
            png_set_swap(png);
    }
    const size_t rowBytes =
        static_cast<size_t>(width) * static_cast<size_t>(channels) * static_cast<size_t>(bits / 8);
    const png_byte* rows = static_cast<const png_byte*>(values);
    for (int32_t y = 0; y < height; ++y)
        png_write_row(png, rows + static_cast<size_t>(y) * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The chunks are laid out here, outside the frame that calls setjmp; the
// library copies their text before it returns.
bool Write(const std::string& path, const void* values, int32_t width, int32_t height, int bits,
           int channels, std::string& error, const std::vector<PngWriter::Text>* texts = nullptr) {
    if (width <= 0 || height <= 0) {
        error = "no pixels to write";
        return false;
    }
    AtomicFile file(path);
    if (!file.Open()) {
        error = file.Error();
        return false;
    }
    std::vector<png_text> chunks;
    if (texts != nullptr) {
        try {
            for (const PngWriter::Text& t : *texts) {
                png_text chunk{};
                chunk.compression = PNG_TEXT_COMPRESSION_NONE;
                chunk.key = const_cast<char*>(t.key.c_str());
                chunk.text = const_cast<char*>(t.value.c_str());
                chunk.text_length = t.value.size();
                chunks.push_back(chunk);
            }
        } catch (const std::bad_alloc&) {
            error = "out of memory";
            return false;
        }
    }
    Sink sink{&file, nullptr, {0}};
    if (!Encode(sink, values, width, height, bits, channels, chunks.data(),
                static_cast<int>(chunks.size()))) {
        // A failed write has the system's message; the library's own is
        // only the reason when the file itself took every byte.
        error = !file.Error().empty() ? file.Error() : std::string(sink.message);
        return false;
    }
    if (!file.Commit()) {
        error = file.Error();
        return false;
    }
    return true;
}

} // namespace

namespace PngWriter {

bool WriteGrey8(const std::string& path, const uint8_t* values, int32_t width, int32_t height,
                std::string& error) {
    return Write(path, values, width, height, 8, 1, error);
}

bool WriteGrey8(const std::string& path, const uint8_t* values, int32_t width, int32_t height,
                const std::vector<Text>& texts, std::string& error) {
    return Write(path, values, width, height, 8, 1, error, &texts);
}

bool WriteRgb8(const std::string& path, const uint8_t* rgb, int32_t width, int32_t height,
               const std::vector<Text>& texts, std::string& error) {
    return Write(path, rgb, width, height, 8, 3, error, &texts);
}

bool WriteGrey16(const std::string& path, const uint16_t* values, int32_t width, int32_t height,
                 std::string& error) {
    return Write(path, values, width, height, 16, 1, error);
}

bool WriteRgb8(const std::string& path, const uint8_t* rgb, int32_t width, int32_t height,
               std::string& error) {
    return Write(path, rgb, width, height, 8, 3, error);
}

bool EncodeGrey8(const uint8_t* values, int32_t width, int32_t height, std::string& png,
                 std::string& error) {
    if (width <= 0 || height <= 0) {
        error = "no pixels to write";
        return false;
    }
    std::string bytes;
    Sink sink{nullptr, &bytes, {0}};
    if (!Encode(sink, values, width, height, 8, 1)) {
        error = sink.message;
        return false;
    }
    png.swap(bytes);
    return true;
}

} // namespace PngWriter
