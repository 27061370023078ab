#include "ViewMath.h"

#include <algorithm>
#include <iterator>

float ZoomStep(float ratio, int direction) {
    if (direction > 0) {
        for (float step : kZoomLadder)
            if (step > ratio)
                return step;
    } else if (direction < 0) {
        for (auto it = std::rbegin(kZoomLadder); it != std::rend(kZoomLadder); ++it)
            if (*it < ratio)
                return *it;
    }
    return ratio;
}

int32_t SourceIndexAt(int64_t offset, int32_t kept, int32_t zoomed) {
    if (kept <= 0 || zoomed <= 0 || offset < 0 || offset >= zoomed)
        return -1;
    if (zoomed < kept && offset == zoomed - 1)
        return kept - 1;
    return static_cast<int32_t>(offset * kept / zoomed);
}

int64_t FirstOffsetOf(int64_t index, int32_t kept, int32_t zoomed) {
    if (kept <= 0 || zoomed <= 0)
        return 0;
    const int64_t scaled = index * zoomed;
    // Floor division that also holds for a negative index (a line end left
    // of the picture).
    const int64_t q = scaled / kept;
    const int64_t first = q * kept == scaled || scaled < 0 ? q : q + 1;
    // The last offset of a downscale shows column kept - 1; the columns the
    // toolkit's pick would start there or beyond start there too, covering
    // nothing.
    if (zoomed < kept && index < kept)
        return std::min<int64_t>(first, zoomed - 1);
    return first;
}

int AnchoredScroll(int scroll, int pointer, int32_t oldZoomed, int32_t newZoomed, int32_t kept,
                   int maxScroll) {
    const int64_t before = static_cast<int64_t>(scroll) + pointer;
    const int32_t index = SourceIndexAt(before, kept, oldZoomed);
    if (index < 0 || newZoomed <= 0)
        return ClampScroll(scroll, maxScroll);
    // The middle of the screen pixel, carried to the new size.
    int64_t after = ((2 * before + 1) * newZoomed) / (2 * static_cast<int64_t>(oldZoomed));
    // Image pixel i covers the offsets ceil(i * zoomed / kept) up to
    // ceil((i + 1) * zoomed / kept) - 1; rounding can put `after` one pixel
    // off, so it is pulled back into that run.
    const int64_t first = FirstOffsetOf(index, kept, newZoomed);
    const int64_t last = FirstOffsetOf(static_cast<int64_t>(index) + 1, kept, newZoomed) - 1;
    after = std::clamp(after, first, std::max(first, last));
    const int64_t wanted = after - pointer;
    return ClampScroll(static_cast<int>(std::clamp<int64_t>(wanted, -1, INT32_MAX)), maxScroll);
}

void VisibleArea(int boxW, int boxH, int picW, int picH, int bar, int& visW, int& visH) {
    bool vbar = picH > boxH;
    bool hbar = picW > boxW - (vbar ? bar : 0);
    vbar = picH > boxH - (hbar ? bar : 0);
    visW = boxW - (vbar ? bar : 0);
    visH = boxH - (hbar ? bar : 0);
}

int ClampScroll(int value, int limit) {
    return std::clamp(value, 0, std::max(0, limit));
}
