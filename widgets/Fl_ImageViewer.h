#pragma once

#include <FL/Fl_Scroll.H>

class Fl_Box;
class Fl_Image;
class Fl_RGB_Image;

// A scrolling view of one RGB image at an adjustable zoom ratio. The viewer
// keeps its own full-size copy of the image it is given and, for every zoom,
// a scaled copy made from that full-size copy; nothing is scaled at draw time.
class Fl_ImageViewer : public Fl_Scroll {
    float ratio_ = 1.0f;
    Fl_Box* box_ = nullptr;        // the only child; its label image is the picture; owned
    Fl_Image* kept_ = nullptr;     // full-size copy of the last image(); owned
    Fl_Image* zoomed_ = nullptr;   // scaled copy of kept_ made by the last zoom; owned

public:
    Fl_ImageViewer(int X, int Y, int W, int H);
    ~Fl_ImageViewer() override;

    // Shows a copy of `img` at 1:1; the caller keeps `img` and may delete it
    // at once. NULL changes nothing. The zoom ratio is not applied.
    void image(Fl_RGB_Image* img);
    // Drops both copies and hides the picture; the ratio stays.
    void unloadimage();

    // Zooms to `r` times the kept image's size (absolute, not cumulative).
    // Without an image nothing happens and the ratio stays.
    void multiplyratio(float r);
    // The ratio of the last zoom that ran.
    float multiplyratio() const { return ratio_; }
    // Zoom so the picture is as wide (high) as the whole viewer.
    void fitwidth();
    void fitheight();

    // Size of the inner box: the picture on show, the last one after
    // unloadimage(), 10 x 10 before the first image.
    int imgw() const;
    int imgh() const;
};
