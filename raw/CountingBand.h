#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Where the median of each pixel's k x k window (WindowedMedian's median: the
// window clipped to the image, the smallest level whose cumulative count
// exceeds n / 2) lies against levels that the pixel's own level picks, found
// by counting rather than by the median itself. The median is at or below L
// exactly where more than n / 2 of the window's pixels are, so one count of
// the window's pixels above L answers it; counts of sixteen pixels' windows
// run side by side in vectors, so a defect map asks for the median of its
// few defects alone. Counts grow with k * k where the running histogram
// grows with k: a 21 x 21 defect map of 2000 x 1504 took 94-99 ms on one
// core against 184-193 ms by the histogram, but from k = 33 the histogram
// was faster (measured in turns), so above kCountedUpTo the medians are
// found as before.
class CountingBand {
public:
    static constexpr int32_t kCountedUpTo = 31;

    // The levels that a level v picks: bit 0 of a pixel's side is set where
    // its median is at or below atOrBelow[v], bit 1 where it is above
    // above[v]. Both tables hold a level for every v up to the band's
    // highest; -1 in atOrBelow never sets bit 0, -1 in above always sets
    // bit 1. Both rise with v, so the levels with -1 are those below the
    // first without. The rest is made from them by Pack().
    struct Limits {
        std::vector<int32_t> atOrBelow;
        std::vector<int32_t> above;
        std::vector<uint32_t> packed; // both thresholds of each level, as the counts take them
        uint32_t atOrBelowFrom = 0;   // the first level with a level in atOrBelow
        uint32_t aboveFrom = 0;
    };
    // Makes the rest of `limits` from its two tables, after each change to
    // them. Throws std::bad_alloc.
    static void Pack(Limits& limits);
    static constexpr uint8_t kAtOrBelow = 1;
    static constexpr uint8_t kAbove = 2;

    // Copies the rows the windows of rows firstRow .. endRow - 1 of the
    // width x height `levels` reach, of the window of radius r (k = 2r + 1,
    // at most kCountedUpTo). Throws std::bad_alloc.
    void Make(const uint16_t* levels, int32_t width, int32_t height, int32_t r, int32_t firstRow,
              int32_t endRow);

    // The lowest and highest level in the copied rows.
    uint16_t Low() const { return low_; }
    uint16_t High() const { return high_; }

    // The side of every pixel of the band's rows, row-major from firstRow:
    // `limits` holds levels up to High(). `sides` holds the band's pixels.
    // Throws std::bad_alloc.
    void Sides(const Limits& limits, uint8_t* sides);

    // The median of the window of (x, y), a pixel of the band's rows, by a
    // search over levels with counts as above, from the median found last:
    // 5.6 counts a defect for the 61,546 defects of a 2000 x 1504
    // radiograph, where halving a 12-bit range takes 12. Throws
    // std::bad_alloc.
    uint16_t MedianAt(int32_t x, int32_t y);

    // With true, every band takes the plain x86-64 code rather than AVX2
    // where the processor has it; both give the same sides. For tests.
    static void UsePlainCodeOnly(bool plain);

private:
    // The levels with their top bit flipped, so that signed 16-bit compares
    // order them (0 becomes -32768, 65535 becomes 32767), row-major, each
    // row with r columns before it and r plus a vector's width after it at
    // -32768, which no count takes: every window's columns lie in the copy.
    std::vector<int16_t> copy_;
    std::vector<int16_t> gathered_; // MedianAt's window, in a row
    std::vector<int16_t> columns_;  // of each pixel's window
    std::vector<int16_t> scratch_;  // a pair of rows' thresholds, needs and counts
    const uint16_t* levels_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t r_ = 0;
    int32_t firstRow_ = 0;
    int32_t endRow_ = 0;
    int32_t rowFrom_ = 0;
    int32_t rowTo_ = 0;
    size_t pitch_ = 0;
    uint16_t low_ = 0;
    uint16_t high_ = 0;
    uint16_t lastMedian_ = 0; // where MedianAt's next search starts
};
