#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The levels a picture spreads from black to white, as a viewer's window (or
// level and width) sets them: levels at or below lo are black, at or above
// hi white, and those in between on the straight line from lo to hi. Levels
// are signed so that a difference frame (A - B) has a window of its own.
class DisplayWindow {
public:
    // The share of the pixels that auto-contrast leaves outside its window,
    // in per cent, half below lo and half above hi: ImageJ's Enhance
    // Contrast default ("saturated=0.35"), worked on every level rather than
    // on ImageJ's 256 bins.
    static constexpr double kAutoSaturatedPercent = 0.35;

    // The full 16-bit range, 0 black and 65535 white.
    DisplayWindow() = default;

    // The window [lo, hi]. False, `out` untouched, unless lo < hi.
    static bool Make(int32_t lo, int32_t hi, DisplayWindow& out);

    // Auto-contrast of the counted pixels: counts[i] pixels at level
    // firstLevel + i. With t = n * 0.35 / 200 pixels rounded down, lo is the
    // lowest level whose count from below exceeds t and hi the highest whose
    // count from above exceeds t: the levels (0-based) t and n - 1 - t of the
    // pixels sorted, so 3,000,000 pixels (t = 5250) leave 5250 below lo and
    // 5250 above hi at most. A frame of one level v gets [v, v + 1]. False,
    // `out` untouched, when nothing is counted.
    static bool Auto(const std::vector<uint64_t>& counts, int32_t firstLevel, DisplayWindow& out);
    // The same for n levels of a frame.
    static bool Auto(const uint16_t* levels, size_t n, DisplayWindow& out);
    // The same from a reader's histogram (`bins` for the levels 0 .. 65534)
    // and its pixel count, the pixels no bin holds being at 65535: no pass
    // over the pixels.
    static bool AutoOfHistogram(const std::vector<int32_t>& bins, uint64_t pixels,
                                DisplayWindow& out);

    int32_t Lo() const { return lo_; }
    int32_t Hi() const { return hi_; }

    // The grey of level v, 0 .. 255: 255 (v - lo) / (hi - lo) rounded to the
    // nearest, halves up, in exact integers; 0 at or below lo, 255 at or
    // above hi. The window [500, 2500] gives 1500 the grey 128 (127.5 up),
    // 501 the grey 0 (0.1275) and 2499 the grey 255 (254.87).
    uint8_t Grey(int64_t v) const;

    // The greys of the `count` values from `first` up, into grey[0 ..
    // count - 1], as Grey gives them but without a division per value.
    void Greys(int64_t first, size_t count, uint8_t* grey) const;

    // 8-bit grey of n levels through the window, one byte each, into `out`
    // (resized to n). False, `out` untouched, when memory runs out.
    bool Render(const uint16_t* levels, size_t n, std::vector<uint8_t>& out) const;

private:
    template <class Count>
    static bool AutoOf(Count count, size_t size, int32_t firstLevel, DisplayWindow& out);

    int32_t lo_ = 0;
    int32_t hi_ = 65535;
};
