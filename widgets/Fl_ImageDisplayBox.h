#pragma once

#include <FL/Fl_Box.H>

class Fl_Image;
class Fl_RGB_Image;

// Called at the end of every draw of an Fl_ImageDisplayBox, inside its clip.
class DisplayBoxHook {
public:
    virtual void OnDraw(int w, int h) = 0;
    virtual ~DisplayBoxHook() = default;
};

// A fixed-size picture box: a background and a foreground image centred in
// the box, the foreground shrunk to fit when larger, an optional grey
// checkerboard behind both, and red guide lines framing the foreground.
// The box keeps pointers to the images and the hook; it owns only the
// scaled copy of the foreground. No setter redraws.
class Fl_ImageDisplayBox : public Fl_Box {
    int imgX_ = 0; // placement of the image drawn last, relative to x(), y()
    int imgY_ = 0;
    int imgW_ = 0;
    int imgH_ = 0;
    bool transparent_ = true;
    bool guides_ = true;
    Fl_RGB_Image* fg_ = nullptr;     // not owned
    Fl_RGB_Image* bg_ = nullptr;     // not owned
    Fl_Image* scaled_ = nullptr;     // owned
    DisplayBoxHook* hook_ = nullptr; // not owned

    void drawcheckerboard();
    void drawimage(Fl_RGB_Image* img, Fl_Image** slot, bool fit);

protected:
    void draw() override;

public:
    Fl_ImageDisplayBox(int X, int Y, int W, int H);
    ~Fl_ImageDisplayBox() override;

    // true: no backdrop, FL_NO_BOX; false: checkerboard, FL_FLAT_BOX.
    void transparent(bool t);
    bool transparent() const { return transparent_; }
    void image(Fl_RGB_Image* img);
    Fl_RGB_Image* image() const { return fg_; }
    void bgimage(Fl_RGB_Image* img);
    Fl_RGB_Image* bgimage() const { return bg_; }
    void unloadimage();
    // Frame the foreground with guide lines.
    void guidelines(bool on) { guides_ = on; }
    bool guidelines() const { return guides_; }
    // Hook called at the end of each draw; null removes it. Not owned.
    void drawhook(DisplayBoxHook* hook) { hook_ = hook; }
    DisplayBoxHook* drawhook() const { return hook_; }
};

// Makes *out a new W x H four-channel image, resampled bilinearly from the
// four-channel `src`; the new image owns its pixels and the caller owns the
// image (whatever *out held before is overwritten, not deleted). W or H not
// above 0, or a source that is not four-channel: returns with *out untouched.
void BilinearResizeRGBA(Fl_RGB_Image* src, Fl_RGB_Image** out, int W, int H);
