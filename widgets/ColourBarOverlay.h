#pragma once

#include <cstdint>
#include <string>

#include "ColourTable.h"
#include "ImageOverlay.h"

// The colour bar of a display window, drawn in the bottom-right corner of
// the visible picture so that no widget moves for it: the colour below the
// window, the table's 256 colours from lo to hi (one screen column each),
// the colour above it, on a black ground framed in white, and under them
// the window's two ends. It stays in the corner of the view whatever the
// zoom and scroll, and covers the picture's pixels there.
class ColourBarOverlay : public ImageOverlay {
public:
    static constexpr int kBarWidth = 256; // one column per table entry
    static constexpr int kBarHeight = 12;
    static constexpr int kCapWidth = 8; // the colour below, and above
    static constexpr int kMargin = 6;   // from the visible picture's corner
    static constexpr int kLabelHeight = 13;
    static constexpr int kPadding = 2; // inside the frame

    // Defined here, as Xlib (which the drawing brings in) takes Above and
    // Below for macros.
    void table(const ColourTable& t) {
        table_ = t;
        below_ = t.Below();
        above_ = t.Above();
    }
    const ColourTable& table() const { return table_; }
    // The levels the bar's ends stand for.
    void window(int32_t lo, int32_t hi);
    int32_t lo() const { return lo_; }
    int32_t hi() const { return hi_; }

    // The window rectangle of the table's 256 columns for the visible
    // picture of `map` (entry i in column x + i); it may reach outside the
    // picture, which clips it.
    static void BarArea(const ImageToScreen& map, int& x, int& y, int& w, int& h);

    void DrawOverlay(const ImageToScreen& map) const override;

private:
    ColourTable table_;
    ColourTable::Rgb below_{0, 0, 0};
    ColourTable::Rgb above_{255, 255, 255};
    int32_t lo_ = 0;
    int32_t hi_ = 65535;
    std::string loText_ = "0";
    std::string hiText_ = "65535";
};
