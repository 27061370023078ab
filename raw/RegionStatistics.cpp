#include "RegionStatistics.h"

#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

#include "DentalRAWReader.h"

namespace {

// One counter for every level, 65535 included.
constexpr size_t kLevels = 65536;
// Alternate pixels go to two tables: a flat region repeats one level, and
// with a single table each increment would wait for the one before it.
constexpr size_t kTables = 2;

const char kNoImage[] = "no image";
const char kOutside[] = "the region lies outside the image";
const char kOutOfMemory[] = "out of memory";

RegionStatistics Failed(const ImageRegion& region, const char* why) {
    RegionStatistics s;
    s.region = region;
    s.failure = why;
    return s;
}

// sum(v - mean)^2 = sumSquares - sum^2 / n, worked in integers: in a bright,
// nearly flat region the two terms agree in their first nine digits, and
// doubles would leave noise (ImageJ's own SD drifts so in the seventh
// decimal). With sum = q n + r it equals A - r^2 / n for
// A = sumSquares - q (sum + r), and with r^2 = q2 n + r2 it is the integer
// A - q2 less the fraction r2 / n. Levels 1 and 2: q = 1, r = 1,
// A = 5 - 1 * 4 = 1, q2 = 0, r2 = 1, so 1 - 1/2 = 0.5.
double SquaredDeviations(uint64_t n, uint64_t sum, uint64_t sumSquares) {
    const uint64_t q = sum / n;
    const uint64_t r = sum % n;
    // q (sum + r) = (sum^2 - r^2) / n, at most sumSquares: no overflow.
    const uint64_t a = sumSquares - q * (sum + r);
    const uint64_t q2 = r * r / n;
    const uint64_t r2 = r * r % n;
    return static_cast<double>(a - q2) - static_cast<double>(r2) / static_cast<double>(n);
}

// `counts` holds kLevels counters. The sums are exact in 64 bits: at most
// 2^31 pixels of at most 65535 give a sum below 2^47 and a sum of squares
// below 2^31 * 65535^2 < 2^63.
void FromCounts(const uint32_t* counts, RegionStatistics& s) {
    uint64_t n = 0;
    uint64_t sum = 0;
    uint64_t sumSquares = 0;
    for (size_t level = 0; level < kLevels; ++level) {
        const uint64_t c = counts[level];
        n += c;
        sum += c * level;
        sumSquares += c * level * level;
    }
    if (n == 0)
        return;
    size_t level = 0;
    while (counts[level] == 0)
        ++level;
    s.min = static_cast<uint16_t>(level);
    uint64_t below = 0;
    while (2 * (below + counts[level]) <= n)
        below += counts[level++];
    s.median = static_cast<uint16_t>(level);
    level = kLevels - 1;
    while (counts[level] == 0)
        --level;
    s.max = static_cast<uint16_t>(level);

    s.n = static_cast<int64_t>(n);
    s.mean = static_cast<double>(sum) / static_cast<double>(n);
    s.sd =
        n > 1 ? std::sqrt(SquaredDeviations(n, sum, sumSquares) / static_cast<double>(n - 1)) : 0.0;
    if (s.sd > 0)
        s.snr = s.mean / s.sd;
}

void CountPixels(const PixelSpan& image, const ImageRegion& r, uint32_t* tables) {
    uint32_t* t0 = tables;
    uint32_t* t1 = tables + kLevels;
    const size_t w = static_cast<size_t>(r.width);
    for (int32_t row = r.y; row < r.y + r.height; ++row) {
        const uint16_t* p =
            &image.levels[static_cast<size_t>(row) * static_cast<size_t>(image.width) +
                          static_cast<size_t>(r.x)];
        size_t i = 0;
        for (; i + kTables <= w; i += kTables) {
            ++t0[p[i]];
            ++t1[p[i + 1]];
        }
        for (; i < w; ++i)
            ++t0[p[i]];
    }
    for (size_t level = 0; level < kLevels; ++level)
        t0[level] += t1[level];
}

// The reader's bins count every pixel of its store but those at 65535, so
// they answer for the whole image when the store holds whole rows only. After
// ResetHistogram the bins are zero while the pixels remain; the levels the
// bins then give disagree with the reader's own minimum and maximum (unless
// every pixel is 65535, when the bins are right after all).
bool FromReaderHistogram(const DentalRAWReader& reader, RegionStatistics& s) {
    std::vector<int32_t> bins;
    if (!reader.GetHistogram(bins) || bins.size() + 1 != kLevels)
        return false;
    std::vector<uint32_t> counts(kLevels);
    uint64_t counted = 0;
    for (size_t level = 0; level < bins.size(); ++level) {
        counts[level] = static_cast<uint32_t>(bins[level]);
        counted += counts[level];
    }
    const uint64_t all = static_cast<uint64_t>(reader.PixelCount());
    if (counted > all)
        return false;
    counts[kLevels - 1] = static_cast<uint32_t>(all - counted);
    FromCounts(counts.data(), s);
    return !s.empty() && s.min == reader.MinLevel() && s.max == reader.MaxLevel();
}

} // namespace

RegionStatistics RegionStatistics::Of(const DentalRAWReader& reader, const ImageRegion& region) {
    const PixelSpan image = PixelSpan::Of(reader);
    ImageRegion clipped;
    if (image.empty() || !region.ClipTo(image.width, image.height, clipped))
        return Of(image, region);
    const bool whole =
        clipped == ImageRegion{0, 0, image.width, image.height} &&
        static_cast<int64_t>(reader.PixelCount()) == int64_t{image.width} * int64_t{image.height};
    if (whole) {
        try {
            RegionStatistics s;
            s.region = clipped;
            if (FromReaderHistogram(reader, s))
                return s;
        } catch (const std::bad_alloc&) {
            return Failed(region, kOutOfMemory);
        }
    }
    return Of(image, clipped);
}

RegionStatistics RegionStatistics::Of(const PixelSpan& image, const ImageRegion& region) {
    if (image.empty())
        return Failed(region, kNoImage);
    ImageRegion clipped;
    if (!region.ClipTo(image.width, image.height, clipped))
        return Failed(region, kOutside);
    RegionStatistics s;
    s.region = clipped;
    try {
        std::vector<uint32_t> tables(kTables * kLevels);
        CountPixels(image, clipped, tables.data());
        FromCounts(tables.data(), s);
    } catch (const std::bad_alloc&) {
        return Failed(region, kOutOfMemory);
    }
    return s;
}
