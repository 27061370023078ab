#pragma once

#include <FL/Fl_Image.H>

// An RGB image that scales and draws at the speed of memory and the screen,
// with the toolkit's results.
//
// copy(W, H) gives the same class and the same bytes as Fl_RGB_Image's
// nearest-neighbour copy, built from a column table and whole rows instead of
// pixel by pixel. draw() sends only the part of the picture inside the current
// clip to the window, straight from the pixels: no X pixmap of the whole
// picture is made, and no coordinate handed to X leaves its 16-bit range, so a
// picture of any size shows correctly wherever it is scrolled to.
class Fl_Direct_RGB_Image : public Fl_RGB_Image {
public:
    // As Fl_RGB_Image: the pixels are not copied and stay the caller's.
    Fl_Direct_RGB_Image(const uchar* bits, int W, int H, int D = 3, int LD = 0);

    // A new Fl_Direct_RGB_Image owning its pixels, byte for byte what
    // Fl_RGB_Image::copy(W, H) makes of the same image; NULL for a side not
    // above 0 (unless the image is empty). Allocation failure throws
    // std::bad_alloc, as the toolkit's copy does.
    Fl_Image* copy(int W, int H) override;
    using Fl_RGB_Image::copy;

    // Writes the w x h part from (x, y) of what copy(W, H) of `img` makes
    // with nearest-neighbour scaling (the same bytes) to `out`, w * d() bytes
    // a row, rows packed, without making the rest: how a view draws just
    // what shows of a zoomed picture. False, nothing written, unless `img`
    // has pixels of depth 1 to 4, W and H are above 0 and the part is a
    // non-empty rectangle inside W x H.
    static bool copypart(const Fl_RGB_Image& img, int W, int H, int x, int y, int w, int h,
                         uchar* out);

    // Depths 1 and 3 on the display are drawn directly; other depths (with
    // alpha) and other drawing surfaces go through the toolkit's draw.
    void draw(int X, int Y, int W, int H, int cx = 0, int cy = 0) override;
    using Fl_RGB_Image::draw;
    // Whether draw() on the display takes the direct path, free of X's
    // limits on the picture's size.
    bool drawsdirectly() const { return d() == 1 || d() == 3; }
};
