#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A deterministic, dental-radiograph-like test image: a dark background, two
// rows of bright teeth (enamel caps, dentin, a darker pulp canal) meeting at a
// dark bite line, jaw bone of graded density around the roots, soft edges and
// sensor noise. The same options always give the same levels, on any machine
// with IEEE single precision: the noise comes from an integer generator and
// the shapes use only the four operations and square roots.
struct SyntheticRadiographOptions {
    int32_t width = 2000;
    // Levels run from 0 to 2^bits - 1; 12 gives 0 .. 4095.
    int32_t bits = 12;
    uint64_t seed = 1;
};

class SyntheticRadiograph {
public:
    static constexpr int32_t kHeight = 1504;
    // 1504 rows of this many pixels keep the pixel count within an int32_t.
    static constexpr int32_t kMaxWidth = 1000000;
    static constexpr int32_t kMinBits = 8;
    static constexpr int32_t kMaxBits = 16;

    static bool Valid(const SyntheticRadiographOptions& options);

    // Generates the image, or an empty one for options that are not Valid().
    explicit SyntheticRadiograph(const SyntheticRadiographOptions& options);

    // Row-major, top row first, kHeight rows of options.width levels.
    const std::vector<uint16_t>& Levels() const { return levels_; }
    uint16_t TopLevel() const { return topLevel_; }

    // Writes the levels as a RAW file: two bytes each, little-endian. False
    // when the file cannot be written completely.
    bool Write(const std::string& path) const;

private:
    std::vector<uint16_t> levels_;
    uint16_t topLevel_ = 0;
};
