#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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
    // The window typed as "LO,HI" (spaces around either number allowed):
    // two whole levels from -65535 to 65535, LO below HI. False, `out`
    // untouched, with `reason` saying what is wrong ("3000 is not below
    // 2500"), for anything else.
    static bool Parse(const std::string& text, DisplayWindow& out, std::string& reason);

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
    bool operator==(const DisplayWindow& o) const { return lo_ == o.lo_ && hi_ == o.hi_; }
    bool operator!=(const DisplayWindow& o) const { return !(*this == o); }

    // Screen pixels a level/width drag takes to double the width, or to move
    // the centre by one width.
    static constexpr int kDragPixelsPerStep = 256;
    // The window a level/width drag makes of this one, as medical viewers
    // drag: `right` screen pixels to the right multiply the width by
    // 2^(right / 256) (to the left they divide it), and `down` pixels down
    // move the centre by down / 256 of this window's width, up and darker
    // (up: down and brighter). [500, 2500] dragged 256 right is [-500, 3500];
    // 128 down, [1500, 3500]. The width stays 1 .. 131070 and the ends
    // within -65535 .. 65535.
    DisplayWindow Dragged(int right, int down) const;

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
