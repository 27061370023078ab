/*
 * Draws a colour bar framed in white in the bottom-right corner of the clip rectangle. BarArea
 * fixes where the 256-column strip goes from that corner, and DrawOverlay builds the frame, the
 * two caps, the strip and the end labels around that spot. window() stores the two ends and
 * formats their labels once, so a redraw does no number formatting.
 */
#include "ColourBarOverlay.h"

#include <FL/Enumerations.H>
#include <FL/fl_draw.H>

void ColourBarOverlay::window(int32_t lo, int32_t hi) {
    lo_ = lo;
    hi_ = hi;
    loText_ = std::to_string(lo);
    hiText_ = std::to_string(hi);
}

// The frame holds the padding, the caps and the bar on one row and the
// labels under it: 2 + 2 + 8 + 256 + 8 + 2 + 2 = 280 pixels wide.
void ColourBarOverlay::BarArea(const ImageToScreen& map, int& x, int& y, int& w, int& h) {
    // The frame's right column and bottom row fall on right - 1 and bottom - 1; with clipX 0,
    // clipW 1000 and margin 6, right is 994, the strip starts at 994 - 1 - 2 - 8 - 256 = 727, the
    // upper cap fills 983 .. 990, and the frame sits at column 993.
    const int right = map.clipX + map.clipW - kMargin;
    const int bottom = map.clipY + map.clipH - kMargin;
    x = right - 1 - kPadding - kCapWidth - kBarWidth;
    y = bottom - 1 - kPadding - kLabelHeight - kBarHeight;
    w = kBarWidth;
    h = kBarHeight;
}

void ColourBarOverlay::DrawOverlay(const ImageToScreen& map) const {
    int x = 0, y = 0, w = 0, h = 0;
    BarArea(map, x, y, w, h);
    // The box reaches one pixel past the padding on every side, so the white outline surrounds a
    // black fill that the caps, the strip and the labels are painted over.
    const int boxX = x - kCapWidth - kPadding - 1;
    const int boxY = y - kPadding - 1;
    const int boxW = kBarWidth + 2 * (kCapWidth + kPadding + 1);
    const int boxH = kBarHeight + kLabelHeight + 2 * (kPadding + 1);
    fl_color(FL_WHITE);
    fl_rect(boxX, boxY, boxW, boxH);
    fl_color(FL_BLACK);
    fl_rectf(boxX + 1, boxY + 1, boxW - 2, boxH - 2);
    fl_color(below_.r, below_.g, below_.b);
    fl_rectf(x - kCapWidth, y, kCapWidth, h);
    fl_color(above_.r, above_.g, above_.b);
    fl_rectf(x + kBarWidth, y, kCapWidth, h);
    // One vertical line per entry: kBarWidth is 256, so every uint8_t index is drawn exactly once,
    // in column x + i.
    for (int i = 0; i < kBarWidth; ++i) {
        const ColourTable::Rgb c = table_.Entry(static_cast<uint8_t>(i));
        fl_color(c.r, c.g, c.b);
        fl_yxline(x + i, y, y + h - 1);
    }
    fl_font(FL_HELVETICA, 10);
    fl_color(FL_WHITE);
    const int labelY = y + h;
    // The lo label is left-aligned in the left half, starting at the lower cap; the hi label is
    // right-aligned in the right half, ending at the upper cap's outer edge.
    fl_draw(loText_.c_str(), x - kCapWidth, labelY, kBarWidth / 2, kLabelHeight,
            FL_ALIGN_LEFT | FL_ALIGN_INSIDE, nullptr, 0);
    fl_draw(hiText_.c_str(), x + kBarWidth / 2 + kCapWidth, labelY, kBarWidth / 2, kLabelHeight,
            FL_ALIGN_RIGHT | FL_ALIGN_INSIDE, nullptr, 0);
}
