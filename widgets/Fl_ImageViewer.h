#pragma once

#include <climits>
#include <vector>

#include <FL/Fl_Scroll.H>

#include "ImageToScreen.h"

class Fl_Image;
class Fl_RGB_Image;
class ImageOverlay;

// A scrolling view of one RGB image at an adjustable zoom ratio. The viewer
// keeps its own full-size copy of the image it is given. A zoom only sizes
// the inner box to the zoomed picture; each draw scales the part of the kept
// copy that shows, with the pixels the toolkit's nearest-neighbour copy()
// of the whole would hold there, so memory follows the screen rather than the
// zoom (a one-column frame fitted at 299 would be a 384 MiB copy). Only where
// the picture is smaller than the image does it differ: its last column and
// row show the image's last ones, which that copy never picks (SourceIndexAt).
class Fl_ImageViewer : public Fl_Scroll {
public:
    // The toolkit draws an RGB image through an X pixmap of the image's full
    // size, and X servers refuse pixmaps wider or taller than this; Xlib's
    // clip regions hold 16-bit coordinates as well. The viewer draws only
    // the part that shows, but still holds the zoom of an image that is not
    // an Fl_Direct_RGB_Image drawing directly to a picture whose far edge
    // lies within this in its window, as when the toolkit drew it whole: at
    // x = 5, at most 32762 wide.
    static constexpr int kMaxZoomedSide = 32767;
    // 128 Mi pixels: the largest zoomed picture, which keeps its pixel
    // count and the toolkit's int byte count (w * h * depth) far from
    // overflow, and the zoom where it always was.
    static constexpr long long kMaxZoomedPixels = 128LL * 1024 * 1024;

private:
    class Picture;

    float ratio_ = 1.0f;
    Picture* box_ = nullptr;   // the only child, sized to the zoomed picture; draws it; owned
    Fl_Image* kept_ = nullptr; // full-size copy of the last image(); owned
    std::vector<uchar> shown_; // the part of the zoomed picture drawn last, reused
    // Where shown_ lies in the zoomed picture: zoomed size, offset and size;
    // all 0 when it holds nothing valid.
    struct Part {
        int zw = 0, zh = 0, x = 0, y = 0, w = 0, h = 0;
        bool operator==(const Part& o) const {
            return zw == o.zw && zh == o.zh && x == o.x && y == o.y && w == o.w && h == o.h;
        }
    } shownPart_;
    const ImageOverlay* overlay_ = nullptr;

    void viewbox(int& X, int& Y, int& W, int& H) const;
    // Draws the part of the zoomed picture inside the current clip.
    void drawpicture();

protected:
    // The picture, then the overlay over its visible part.
    void draw() override;

public:
    Fl_ImageViewer(int X, int Y, int W, int H);
    ~Fl_ImageViewer() override;

    // Shows a copy of `img` at 1:1; the caller keeps `img` and may delete it
    // at once. NULL changes nothing. The zoom ratio is not applied. An image
    // whose copy cannot be made (out of memory, or more bytes than the
    // toolkit's int count holds) leaves the viewer empty.
    void image(Fl_RGB_Image* img);
    // Drops the kept copy and hides the picture; the ratio stays.
    void unloadimage();

    // Zooms to `r` times the kept image's size (absolute, not cumulative).
    // A ratio whose copy would exceed kMaxZoomedPixels, or (unless the image
    // is an Fl_Direct_RGB_Image that draws directly) would not fit between
    // the viewer's top-left corner and kMaxZoomedSide, is replaced by the
    // largest that fits (boundedratio()), and so is one that is not finite or
    // not above 0; multiplyratio() then reads back the ratio shown. A ratio
    // at which a side truncates to 0 leaves the box without a picture.
    // Without an image nothing happens and the ratio stays.
    void multiplyratio(float r);
    // The ratio of the last zoom that ran.
    float multiplyratio() const { return ratio_; }
    // `r` when the zoomed copy of a W x H image at `r` is at most maxW wide,
    // maxH high and kMaxZoomedPixels large, else the largest float ratio
    // below it whose copy is (for a non-finite `r` or one not above 0: the
    // largest of all). The defaults leave only the memory bound.
    static float boundedratio(int W, int H, float r, int maxW = INT_MAX, int maxH = INT_MAX);
    // Zoom so that every column shows: the picture as wide as the viewer, or,
    // when at that width it is taller than the viewer, as wide as the part
    // beside the vertical scrollbar (so no horizontal bar appears either).
    void fitwidth();
    // The ratio fitwidth() zooms to; 0 without a kept image.
    float fitwidthratio() const;
    // Zoom so the picture is as high as the whole viewer.
    void fitheight();

    // Size of the inner box: the picture on show, the last one after
    // unloadimage(), 10 x 10 before the first image.
    int imgw() const;
    int imgh() const;
    // Size of the kept full-size image; 0 without one.
    int keptw() const;
    int kepth() const;
    // True while a picture is on show.
    bool haspicture() const;

    // The part of the viewer's inner area that the picture can use once the
    // scrollbars its size calls for are taken off, in window coordinates.
    // Worked out from the sizes, so it is right straight after a zoom, before
    // the scrollbars are next drawn.
    void picturearea(int& X, int& Y, int& W, int& H) const;
    // The scroll position: the offset of the visible area's top-left corner
    // into the zoomed picture. False, both untouched, without a picture.
    bool pictureoffset(int& x, int& y) const;
    // Scrolls to the offset (x, y), held within the picture's edges.
    void scrollpicture(int x, int y);
    // The image column and row shown at window point (X, Y), as
    // SourceIndexAt() picks them (exact at every zoom: the last column of a
    // downscaled picture gives the image's last column). False, both
    // untouched, anywhere but over the visible picture.
    bool imagepixel(int X, int Y, int& column, int& row) const;
    // As imagepixel(), for a point anywhere: one off the visible picture
    // takes the pixel at the nearest point on it, so a drag that leaves the
    // picture stops at its edge. False only without a picture on show.
    bool nearestpixel(int X, int Y, int& column, int& row) const;
    // Where image pixels land in the window now; all zero without a picture.
    ImageToScreen mapping() const;
    // Zooms to `r` as multiplyratio(r) does, keeping the image pixel under
    // the window point (X, Y) where it is (as far as the edges allow).
    void zoomabout(float r, int X, int Y);

    // Drawn over the picture after it, clipped to its visible part; null for
    // none. Not owned. Setting it requests no redraw.
    void overlay(const ImageOverlay* o) { overlay_ = o; }
    const ImageOverlay* overlay() const { return overlay_; }
};
