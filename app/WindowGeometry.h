#pragma once

// Where the main window puts its widgets at the size it opens at, 800 x 700,
// and the rows of its status strip. The window lays itself out from these and
// the end-to-end scripts read the screen at them (`e2e-expected geometry`
// prints them), so the two cannot drift apart.
namespace WindowGeometry {

struct Rect {
    int x, y, w, h;
};

inline constexpr int kWidth = 800;
inline constexpr int kHeight = 700;

inline constexpr Rect kViewer{5, 5, 690, 400};
inline constexpr Rect kPathBox{5, 590, 690, 20};
inline constexpr Rect kCountList{700, 5, 95, 420};
inline constexpr Rect kLowSlider{50, 435, 740, 20};
inline constexpr Rect kHighSlider{50, 460, 740, 20};
inline constexpr Rect kThresholdCheck{5, 410, 200, 20};
inline constexpr Rect kZoomSlider{250, 410, 400, 20};
inline constexpr Rect kHistogram{50, 485, 740, 100};
inline constexpr Rect kLoadButton{700, 590, 95, 20};
inline constexpr Rect kInfoBox{5, 615, 790, 80};

// The status strip lies along the statistics box's bottom, inside its frame
// (FL_DOWN_BOX's 2 pixels) and the label's 3-pixel margin: the readout on the
// last row, the tool lines on the rows above it. Rows are 14 pixels apart,
// Courier 11 being 16 high with 4 of descent, so the 76 pixels inside the
// 80-pixel box hold the three statistics lines (48 pixels) and two strip rows
// (28) without one touching another.
inline constexpr int kBoxFrame = 2;
inline constexpr int kTextMargin = 3;
inline constexpr int kStripPitch = 14;
// Tool rows at 800 x 700; a taller window gives the strip one more row for
// each kStripPitch pixels of extra height, up to kMostToolRows.
inline constexpr int kToolRows = 1;
inline constexpr int kMostToolRows = 4;

// Strip row `fromBottom` (0: the readout, 1: the tool row above it ...) at
// 800 x 700, in window coordinates.
constexpr Rect StripRow(int fromBottom) {
    return Rect{kInfoBox.x + kBoxFrame + kTextMargin,
                kInfoBox.y + kInfoBox.h - kBoxFrame - (fromBottom + 1) * kStripPitch,
                kInfoBox.w - 2 * (kBoxFrame + kTextMargin), kStripPitch};
}

// The number of tool rows for a window `height` pixels high.
constexpr int ToolRowsFor(int height) {
    const int extra = height > kHeight ? (height - kHeight) / kStripPitch : 0;
    return extra + kToolRows < kMostToolRows ? extra + kToolRows : kMostToolRows;
}

// What a window `height` pixels high adds to the statistics box's height
// (its strip's extra rows) and to the viewer's: 1000 gives 42 and 258.
constexpr int StripGrowth(int height) {
    return (ToolRowsFor(height) - kToolRows) * kStripPitch;
}
constexpr int ViewerGrowth(int height) {
    return height - kHeight - StripGrowth(height);
}

} // namespace WindowGeometry
