/*
 * Measures the signed difference a - b of two frames of one size, pixel by pixel: statistics, a
 * histogram of every possible difference, a median, profiles and a shifted 16-bit image. Each
 * entry point first checks the sizes with SameSize, and most also clip a region to the frame; on
 * failure they return false, an empty vector or a Statistics with `failure` set. Of walks a region
 * directly, while Count builds the whole frame's histogram across threads so that OfCounts can
 * give the same figures without another pass over the pixels. Sums stay exact in integers, and
 * only the mean and SD become floating point.
 */
#include "FrameDifference.h"

#include <atomic>
#include <cmath>
#include <new>

#include "FrameShape.h"
#include "PixelBands.h"
#include "Profiles.h"
#include "RenderKernels.h"

namespace {

// Differences run from -65535 to 65535, which fits an int32 without overflow.
int32_t Difference(const PixelSpan& a, const PixelSpan& b, int32_t x, int32_t y) {
    return static_cast<int32_t>(a.At(x, y)) - static_cast<int32_t>(b.At(x, y));
}

// True only when `a` has pixels, both frames match in size and the region overlaps the frame;
// SameSize's message is discarded.
bool Clip(const PixelSpan& a, const PixelSpan& b, const ImageRegion& region, ImageRegion& r) {
    std::string reason;
    return !a.empty() && FrameDifference::SameSize(a, b, reason) &&
           region.ClipTo(a.width, a.height, r);
}

// n, the mean and the sample SD from the exact sums.
void Figures(int64_t n, int64_t sum, uint64_t squares, int32_t lo, int32_t hi,
             FrameDifference::Statistics& s) {
    s.n = n;
    s.min = lo;
    s.max = hi;
    s.mean = static_cast<double>(sum) / static_cast<double>(n);
    // With a single pixel there is no sample SD, so `sd` is left as it was.
    if (n > 1) {
        __extension__ typedef __int128 Wide;
        // Differences 1, 2, 3: 3 * 14 - 6 * 6 = 6, and 6 / 3 / 2 = 1 gives an SD of 1.
        const Wide spread = static_cast<Wide>(n) * static_cast<Wide>(squares) -
                            static_cast<Wide>(sum) * static_cast<Wide>(sum);
        s.sd = std::sqrt(static_cast<double>(spread) / static_cast<double>(n) /
                         static_cast<double>(n - 1));
    }
}

} // namespace

bool FrameDifference::SameSize(const PixelSpan& a, const PixelSpan& b, std::string& reason) {
    if (a.width == b.width && a.height == b.height)
        return true;
    // Equal heights mean only the widths differ, so FrameShape's width message serves; otherwise
    // the message names both row counts.
    reason = a.height == b.height ? FrameShape::WidthMismatch(a.width, "difference frame", b.width)
                                  : "the frames have " + std::to_string(a.height) + " and " +
                                        std::to_string(b.height) + " rows";
    return false;
}

// The sum of 2^31 differences of at most 65535 either way stays below 2^47;
// the sum of squares, below 2^63, is carried in 128 bits with n times it, so
// that n sum(d^2) - (sum d)^2 = n (n - 1) var is exact before its one
// division.
FrameDifference::Statistics FrameDifference::Of(const PixelSpan& a, const PixelSpan& b,
                                                const ImageRegion& region) {
    Statistics s;
    s.region = region;
    if (a.empty() || b.empty()) {
        s.failure = "no image";
        return s;
    }
    if (!SameSize(a, b, s.failure))
        return s;
    ImageRegion r;
    // On failure `region` stays the one asked for; on success it is replaced by the clipped one.
    if (!region.ClipTo(a.width, a.height, r)) {
        s.failure = "the region lies outside the image";
        return s;
    }
    s.region = r;
    int64_t sum = 0;
    uint64_t squares = 0;
    // The extremes start at the opposite ends of the range, so the first difference replaces both.
    int32_t lo = 65535;
    int32_t hi = -65535;
    for (int32_t y = r.y; y < r.y + r.height; ++y) {
        for (int32_t x = r.x; x < r.x + r.width; ++x) {
            const int32_t d = Difference(a, b, x, y);
            sum += d;
            // The square, up to 65535^2, is taken in 64 bits because it would overflow 32.
            squares += static_cast<uint64_t>(static_cast<int64_t>(d) * d);
            lo = d < lo ? d : lo;
            hi = d > hi ? d : hi;
        }
    }
    Figures(static_cast<int64_t>(r.width) * r.height, sum, squares, lo, hi, s);
    return s;
}

// Each band counts into 32-bit counters of its own (a band of a frame the
// reader holds has fewer than 2^31 pixels), made and zeroed on the band's
// thread, and notes the lowest and highest counter it used; the merge then
// adds only the values between the lowest and highest of all bands, split
// among the threads again. A pair of 12-bit radiographs differs by
// -3669 .. 3645: 7315 values of 131071 to add up per band, not all of them.
bool FrameDifference::Count(const PixelSpan& a, const PixelSpan& b, unsigned bands,
                            std::vector<uint64_t>& counts) {
    // One counter per difference from -65535 to 65535; difference d sits at index d + 65535, the
    // layout OfCounts reads.
    constexpr size_t kValues = 2 * 65535 + 1;
    std::string reason;
    if (!SameSize(a, b, reason))
        return false;
    const size_t n = static_cast<size_t>(a.width) * static_cast<size_t>(a.height);
    // A band count of 0 is taken as one band.
    const unsigned parts = bands > 0 ? bands : 1;
    // Refused when a band's share reaches 2^31 pixels, so that its 32-bit counters cannot
    // overflow.
    if (n / parts >= (size_t{1} << 31))
        return false;
    struct Band {
        std::vector<uint32_t> counters;
        size_t lowest = kValues;
        size_t highest = 0;
    };
    try {
        std::vector<Band> own(parts);
        std::vector<uint64_t> merged(kValues);
        // Set by any band whose counters cannot be allocated; it is checked only after every band
        // has run.
        std::atomic<bool> failed{false};
        PixelBands::Run(parts, [&](unsigned k) {
            Band& band = own[k];
            try {
                band.counters.assign(kValues, 0);
            } catch (const std::bad_alloc&) {
                failed = true;
                return;
            }
            const size_t first = PixelBands::First(n, parts, k);
            const size_t end = PixelBands::First(n, parts, k + 1);
            // An empty band keeps lowest = kValues and highest = 0, which cannot widen the merged
            // range.
            if (first == end)
                return;
            // The pointer passed is the counter of difference 0, so a difference d is counted at
            // index d + 65535.
            render_kernels::CountDifferences(a.levels + first, b.levels + first, end - first,
                                             band.counters.data() + 65535);
            // A band of one pixel or more has a counter above 0. The empty
            // ends, some 62000 counters each for 12-bit frames, are passed
            // eight at a time, as the reader passes its histogram's.
            const uint32_t* c = band.counters.data();
            const auto empty = [c](size_t from) {
                return (c[from] | c[from + 1] | c[from + 2] | c[from + 3] | c[from + 4] |
                        c[from + 5] | c[from + 6] | c[from + 7]) == 0;
            };
            size_t lo = 0;
            // The 8-wide step stops before a group that would run past the end (131071 is not a
            // multiple of 8); the single steps after it end at the first counter above zero, which
            // a non-empty band always has.
            while (lo + 8 <= kValues && empty(lo))
                lo += 8;
            while (c[lo] == 0)
                ++lo;
            size_t top = kValues;
            while (top >= 8 && empty(top - 8))
                top -= 8;
            while (c[top - 1] == 0)
                --top;
            band.lowest = lo;
            band.highest = top - 1;
        });
        // `counts` is left untouched when any band failed.
        if (failed)
            return false;
        size_t lowest = kValues;
        size_t highest = 0;
        for (const Band& band : own) {
            lowest = band.lowest < lowest ? band.lowest : lowest;
            highest = band.highest > highest ? band.highest : highest;
        }
        // False only when every band was empty, that is, the frames have no pixels; `merged` then
        // stays all zeros.
        if (lowest <= highest) {
            const size_t span = highest + 1 - lowest;
            // Each thread adds every band's counters over its own slice of the used range, so no
            // two threads write the same entry of `merged`.
            PixelBands::Run(parts, [&](unsigned k) {
                const size_t first = lowest + PixelBands::First(span, parts, k);
                const size_t end = lowest + PixelBands::First(span, parts, k + 1);
                for (const Band& band : own) {
                    const uint32_t* c = band.counters.data();
                    for (size_t v = first; v < end; ++v)
                        merged[v] += c[v];
                }
            });
        }
        // `counts` is replaced only once the merge is complete.
        counts.swap(merged);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

FrameDifference::Statistics FrameDifference::OfCounts(const std::vector<uint64_t>& counts,
                                                      const ImageRegion& region) {
    constexpr int32_t kLowest = -65535;
    Statistics s;
    s.region = region;
    s.failure = "no pixel";
    // A vector of the wrong size is answered like an empty one, with "no pixel".
    if (counts.size() != 2 * 65535 + 1)
        return s;
    int64_t n = 0;
    int64_t sum = 0;
    uint64_t squares = 0;
    int32_t lo = 65535;
    int32_t hi = -65535;
    for (size_t i = 0; i < counts.size(); ++i) {
        const uint64_t c = counts[i];
        if (c == 0)
            continue;
        const int64_t d = static_cast<int64_t>(i) + kLowest;
        n += static_cast<int64_t>(c);
        sum += static_cast<int64_t>(c) * d;
        squares += c * static_cast<uint64_t>(d * d);
        lo = d < lo ? static_cast<int32_t>(d) : lo;
        hi = d > hi ? static_cast<int32_t>(d) : hi;
    }
    if (n == 0)
        return s;
    // The failure is cleared only once at least one pixel has been counted.
    s.failure.clear();
    Figures(n, sum, squares, lo, hi, s);
    return s;
}

bool FrameDifference::Median(const PixelSpan& a, const PixelSpan& b, const ImageRegion& region,
                             int32_t& median) {
    ImageRegion r;
    if (!Clip(a, b, region, r))
        return false;
    try {
        constexpr int32_t kLowest = -65535;
        std::vector<uint32_t> counts(2 * 65535 + 1, 0);
        for (int32_t y = r.y; y < r.y + r.height; ++y)
            for (int32_t x = r.x; x < r.x + r.width; ++x)
                ++counts[static_cast<size_t>(Difference(a, b, x, y) - kLowest)];
        const uint64_t n = static_cast<uint64_t>(r.width) * static_cast<uint64_t>(r.height);
        uint64_t below = 0;
        size_t v = 0;
        // Stops at the first value whose running count exceeds half of n: differences 1, 2, 3 give
        // 2, and 1, 2, 3, 4 give 3, the upper of the two middle values.
        while (2 * (below + counts[v]) <= n)
            below += counts[v++];
        median = static_cast<int32_t>(v) + kLowest;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool FrameDifference::ToLevels(const PixelSpan& a, const PixelSpan& b, std::vector<uint16_t>& out) {
    std::string reason;
    if (!SameSize(a, b, reason))
        return false;
    try {
        const size_t n = static_cast<size_t>(a.width) * static_cast<size_t>(a.height);
        std::vector<uint16_t> levels(n);
        for (size_t i = 0; i < n; ++i) {
            // The signed difference is shifted by kLevelOffset and clamped to 0 .. 65535 so that
            // it fits a 16-bit store; differences beyond the shifted range are clipped.
            const int32_t v = static_cast<int32_t>(a.levels[i]) - b.levels[i] + kLevelOffset;
            levels[i] = static_cast<uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v));
        }
        out.swap(levels);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::vector<double> FrameDifference::ColumnProfile(const PixelSpan& a, const PixelSpan& b,
                                                   const ImageRegion& region) {
    ImageRegion r;
    if (!Clip(a, b, region, r))
        return {};
    try {
        // Column sums are kept in 64 bits and divided by the number of rows only at the end,
        // giving each column's mean difference.
        std::vector<int64_t> sums(static_cast<size_t>(r.width), 0);
        for (int32_t y = r.y; y < r.y + r.height; ++y)
            for (int32_t x = r.x; x < r.x + r.width; ++x)
                sums[static_cast<size_t>(x - r.x)] += Difference(a, b, x, y);
        std::vector<double> profile(sums.size());
        for (size_t i = 0; i < sums.size(); ++i)
            profile[i] = static_cast<double>(sums[i]) / r.height;
        return profile;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::vector<double> FrameDifference::RowProfile(const PixelSpan& a, const PixelSpan& b,
                                                const ImageRegion& region) {
    ImageRegion r;
    if (!Clip(a, b, region, r))
        return {};
    try {
        std::vector<double> profile(static_cast<size_t>(r.height));
        for (int32_t y = r.y; y < r.y + r.height; ++y) {
            int64_t sum = 0;
            for (int32_t x = r.x; x < r.x + r.width; ++x)
                sum += Difference(a, b, x, y);
            // The mean difference of the row, its sum divided by the region's width.
            profile[static_cast<size_t>(y - r.y)] = static_cast<double>(sum) / r.width;
        }
        return profile;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::vector<double> FrameDifference::LineProfile(const PixelSpan& a, const PixelSpan& b, double x1,
                                                 double y1, double x2, double y2) {
    std::string reason;
    if (!SameSize(a, b, reason))
        return {};
    // Samples both frames along the same line and subtracts point by point; if the two samplings
    // differ in length, the result is empty.
    std::vector<double> profile = Profiles::LineProfile(a, x1, y1, x2, y2);
    const std::vector<double> other = Profiles::LineProfile(b, x1, y1, x2, y2);
    if (other.size() != profile.size())
        return {};
    for (size_t i = 0; i < profile.size(); ++i)
        profile[i] -= other[i];
    return profile;
}
