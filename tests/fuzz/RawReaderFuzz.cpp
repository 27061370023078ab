// Fuzz target: whatever bytes a RAW file holds, loading it, detecting its
// threshold window and rendering it in every mode must neither crash nor
// invoke undefined behaviour, and the results must stay self-consistent.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "DentalRAWReader.h"
#include "TextConversion.h"

namespace {

// A converter that touches every pixel, so the converter mode is exercised
// with real work and a result that depends on the input.
class InvertingConverter : public LevelConverter {
public:
    bool Convert(const std::vector<uint16_t>& pixels, std::vector<uint8_t>& out) override {
        out.reserve(pixels.size());
        for (uint16_t p : pixels)
            out.push_back(static_cast<uint8_t>(255 - (p >> 8)));
        return !pixels.empty();
    }
};

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

const std::string& scratchPath() {
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        std::string templ = std::string(dir && *dir ? dir : "/tmp") + "/raw-fuzz-XXXXXX";
        int fd = mkstemp(templ.data());
        if (fd < 0)
            std::abort();
        close(fd);
        return templ;
    }();
    return path;
}

void writeScratch(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(scratchPath().c_str(), "wb");
    if (!f)
        std::abort();
    if (size && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
}

void renderAll(DentalRAWReader& reader, const ThresholdInfo& window) {
    std::vector<uint8_t> grey;
    std::vector<uint16_t> deep;
    const size_t n = static_cast<size_t>(reader.PixelCount());
    if (reader.GetThresholded8bit(window, grey))
        check(grey.size() == n, "thresholded buffer has one byte per pixel");
    if (reader.GetThresholded16bit(window, deep))
        check(deep.size() == n, "16-bit buffer has one value per pixel");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    writeScratch(data, size);

    DentalRAWReader reader;
    wchar_t* wide = ToWideChar(scratchPath().c_str());
    check(wide != nullptr, "an ASCII path converts");
    const std::wstring path(wide);
    const bool loaded = reader.Load(path.c_str());
    check(loaded == (size >= 2), "a file with a whole pixel loads");

    const int32_t n = reader.PixelCount();
    check(n == static_cast<int32_t>(size / 2), "pixel count is half the size");
    check(reader.Width() == (n ? n / DentalRAWReader::kHeight : 0), "width is count / 1504");
    check(reader.MinLevel() <= reader.MaxLevel(), "min <= max");
    check(reader.HistogramSize() == DentalRAWReader::kHistogramBins, "65535 bins");

    // Kept from run to run: every call overwrites it whole, and a fresh
    // 65535-bin vector would be a fresh mapping, and its page faults, each
    // time under the sanitizer's allocator.
    static std::vector<int32_t> bins;
    std::vector<uint16_t> pixels;
    if (reader.GetHistogram(bins) && reader.GetPixels(pixels)) {
        int64_t total = 0;
        for (int32_t c : bins)
            total += c;
        int64_t unbinned = 0;
        for (uint16_t p : pixels)
            unbinned += p == 65535;
        check(total + unbinned == n, "every pixel below 65535 is counted once");
    }

    std::vector<uint8_t> grey;
    for (int32_t mode : {0, 1}) {
        if (reader.Get8bitImage(grey, mode))
            check(grey.size() == static_cast<size_t>(n), "grey buffer has one byte per pixel");
    }
    InvertingConverter converter;
    reader.SetConverter(&converter);
    reader.Get8bitImage(grey, 2);
    reader.SetConverter(nullptr);

    ThresholdInfo detected;
    if (reader.DetectThreshold(detected)) {
        check(detected.time != 0, "a found window is marked");
        check(detected.min < detected.peak && detected.peak < detected.max,
              "peak inside the window");
        check(detected.wide == detected.max - detected.min, "wide is max - min");
        renderAll(reader, detected);
    }

    // A window taken straight from the input's first bytes: the sliders let
    // the user set any bounds, inverted and zero ones included.
    if (size >= 6) {
        ThresholdInfo arbitrary;
        arbitrary.time = 1;
        arbitrary.min = static_cast<uint16_t>(data[0] | data[1] << 8);
        arbitrary.max = static_cast<uint16_t>(data[2] | data[3] << 8);
        arbitrary.wide = static_cast<uint16_t>(data[4] | data[5] << 8);
        renderAll(reader, arbitrary);
    }

    reader.Unload();
    check(reader.HistogramSize() == 0, "no bins after unload");
    return 0;
}
