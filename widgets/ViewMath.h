#pragma once

#include <cstdint>

// The arithmetic of the zoomed, scrolled view, kept apart from the toolkit so
// that it can be checked without a display.

// The steps of keyboard and wheel zoom. Both ends are those of the zoom
// slider; the lower one is the float 0.2.
constexpr float kZoomLadder[] = {0.2f, 0.25f, 0.3f, 0.4f, 0.5f, 0.6f, 0.75f,
                                 1.0f, 1.25f, 1.5f, 2.0f, 2.5f, 3.0f};

// The ladder's next step above `ratio` (`direction` > 0) or below it
// (`direction` < 0); `ratio` itself when there is none, or for 0.
float ZoomStep(float ratio, int direction);

// The column (row) of a `kept`-pixel-wide image shown at `zoomed` pixels that
// lies under offset `offset` of the zoomed picture: the toolkit's
// nearest-neighbour pick floor(offset * kept / zoomed), in 64-bit arithmetic,
// except that a picture smaller than the image ends on the image's last
// column, which that pick never reaches: 1000 columns at 674 show column 999
// at offset 673, not 998 (the column the toolkit's pick gives there). A
// sensor's edge columns are where its defects sit. At 1:1 and above the pick
// is the toolkit's throughout. -1 when the offset lies outside the picture or
// a size is not above 0.
int32_t SourceIndexAt(int64_t offset, int32_t kept, int32_t zoomed);

// The first offset of the zoomed picture that shows image column (row)
// `index`: ceil(index * zoomed / kept), but at most zoomed - 1 for an index
// below `kept` when the picture is smaller than the image, the inverse of
// SourceIndexAt, so pixel i covers the offsets FirstOffsetOf(i) ..
// FirstOffsetOf(i + 1) - 1 (none for a pixel the picture does not show).
// 3 columns shown 7 wide: columns 0, 1, 2 start at 0, 3, 5 (and 7 is the
// end); 1000 shown 674 wide: 998 and 999 start at 673 (998 shows nowhere).
// 0 when a size is not above 0.
int64_t FirstOffsetOf(int64_t index, int32_t kept, int32_t zoomed);

// The scroll position that keeps the image pixel under a pointer where it is
// across a zoom: the pointer at `pointer` pixels into the view, with the
// picture scrolled by `scroll`, moves from a picture `oldZoomed` wide to one
// `newZoomed` wide (both of a `kept`-wide image). The pointer's place within
// the pixel is kept in proportion. The result is cut to 0 .. maxScroll, so at
// an edge of the picture the pixel can move.
int AnchoredScroll(int scroll, int pointer, int32_t oldZoomed, int32_t newZoomed, int32_t kept,
                   int maxScroll);

// The part of a `boxW` x `boxH` scrolling view left to a `picW` x `picH`
// picture once the scrollbars it needs (`bar` pixels thick) are taken off: a
// bar for one direction narrows the other and can call for the second bar.
void VisibleArea(int boxW, int boxH, int picW, int picH, int bar, int& visW, int& visH);

// `value` cut to 0 .. max(0, `limit`).
int ClampScroll(int value, int limit);
