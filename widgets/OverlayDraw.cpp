/*
 * Cuts overlay shapes to the visible picture before drawing. Rectangles are intersected with the
 * clip box in 64-bit arithmetic; segments are trimmed to the parameter range that lies inside it.
 */
#include "OverlayDraw.h"

#include <algorithm>
#include <cmath>

#include <FL/fl_draw.H>

void FillClipped(const ImageToScreen& map, int64_t x, int64_t y, int64_t w, int64_t h) {
    const int64_t left = std::max<int64_t>(x, map.clipX);
    const int64_t top = std::max<int64_t>(y, map.clipY);
    // The sums are in 64 bits, so neither a far-off rectangle nor the clip's far edge can overflow
    // int.
    const int64_t right = std::min<int64_t>(x + w, static_cast<int64_t>(map.clipX) + map.clipW);
    const int64_t bottom = std::min<int64_t>(y + h, static_cast<int64_t>(map.clipY) + map.clipH);
    if (right <= left || bottom <= top)
        return;
    fl_rectf(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
             static_cast<int>(bottom - top));
}

// Liang-Barsky: the part of the segment inside the visible picture.
void LineClipped(const ImageToScreen& map, double x1, double y1, double x2, double y2) {
    // The box is inclusive: the last visible pixel is the clip edge plus size minus one.
    const double minX = map.clipX, maxX = map.clipX + map.clipW - 1.0;
    const double minY = map.clipY, maxY = map.clipY + map.clipH - 1.0;
    const double dx = x2 - x1, dy = y2 - y1;
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - minX, maxX - x1, y1 - minY, maxY - y1};
    for (int i = 0; i < 4; ++i) {
        // A segment parallel to this edge lies either wholly outside its bound or wholly within
        // it.
        if (p[i] == 0) {
            if (q[i] < 0)
                return;
            continue;
        }
        const double t = q[i] / p[i];
        // Entering crossings raise t0 and leaving ones lower t1; a range turned empty means the
        // segment misses the picture.
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return;
    }
    fl_line(
        static_cast<int>(std::lround(x1 + t0 * dx)), static_cast<int>(std::lround(y1 + t0 * dy)),
        static_cast<int>(std::lround(x1 + t1 * dx)), static_cast<int>(std::lround(y1 + t1 * dy)));
}
