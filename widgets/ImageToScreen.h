#pragma once

#include <cstdint>

#include "ViewMath.h"

// Where the pixels of the image on show land in a viewer's window, for what
// is drawn over the picture: a selection, a line, marked pixels. Image
// column c covers the window columns X(c) .. X(c + 1) - 1, whatever the
// zoom, because the picture on screen picks its pixels as SourceIndexAt()
// does (the last column of a downscale shows the image's last one); so a mark drawn from these
// stays on its pixel at every zoom and scroll position. Window coordinates can lie far outside X's
// 16-bit range on a large zoomed picture: Clip() brings a rectangle back to the visible area before
// it is drawn.
struct ImageToScreen {
    int originX = 0; // window position of the picture's top-left corner, scrolled
    int originY = 0;
    int32_t keptW = 0; // the image, in pixels
    int32_t keptH = 0;
    int32_t zoomedW = 0; // the picture on screen, in pixels
    int32_t zoomedH = 0;
    int clipX = 0; // the visible part of the picture, in window coordinates
    int clipY = 0;
    int clipW = 0;
    int clipH = 0;

    int64_t X(int64_t column) const { return originX + FirstOffsetOf(column, keptW, zoomedW); }
    int64_t Y(int64_t row) const { return originY + FirstOffsetOf(row, keptH, zoomedH); }
    // A point between pixels, for line ends: image x 0.5 is the middle of
    // column 0.
    double X(double x) const { return originX + x * zoomedW / keptW; }
    double Y(double y) const { return originY + y * zoomedH / keptH; }

    // The window rectangle of the image pixels [column, column + w) x
    // [row, row + h), cut to the visible area; false when nothing of it
    // shows.
    bool Clip(int64_t column, int64_t row, int64_t w, int64_t h, int& x, int& y, int& cw,
              int& ch) const;
};
