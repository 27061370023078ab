#include "Fl_ImageViewer.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Image.H>

Fl_ImageViewer::Fl_ImageViewer(int X, int Y, int W, int H) : Fl_Scroll(X, Y, W, H, nullptr) {
    box(FL_FLAT_BOX);
    type(Fl_Scroll::BOTH);
    begin();
    // Owned by the viewer, but a child of the group too: the destructor
    // deletes it first, which takes it out of the group.
    box_ = new Fl_Box(X, Y, 10, 10, nullptr);
    box_->box(FL_FLAT_BOX);
    box_->hide();
    end();
}

Fl_ImageViewer::~Fl_ImageViewer() {
    unloadimage();
    delete box_;
    box_ = nullptr;
}

void Fl_ImageViewer::image(Fl_RGB_Image* img) {
    if (!img)
        return;
    unloadimage();
    // A same-size copy() gets a pixel buffer of its own, so the caller may free
    // its buffer as soon as this returns.
    kept_ = img->copy(img->w(), img->h());
    if (!kept_)
        return;
    box_->resize(x(), y(), kept_->w(), kept_->h());
    box_->image(kept_);
    box_->show();
    redraw();
}

void Fl_ImageViewer::unloadimage() {
    if (box_) {
        box_->image(nullptr);
        box_->hide();
    }
    delete zoomed_;
    zoomed_ = nullptr;
    delete kept_;
    kept_ = nullptr;
}

void Fl_ImageViewer::multiplyratio(float r) {
    if (!box_ || !kept_)
        return;
    if (zoomed_) {
        if (box_->image() == zoomed_)
            box_->image(nullptr);
        delete zoomed_;
        zoomed_ = nullptr;
    }
    ratio_ = r;
    // The product is rounded to float before it is truncated: 1504 times the
    // float 690/1504 (0.45877659) is 689.99999... exactly, but 690.0f as a float.
    const float scaledW = static_cast<float>(kept_->w()) * ratio_;
    const float scaledH = static_cast<float>(kept_->h()) * ratio_;
    const int sw = static_cast<int>(scaledW);
    const int sh = static_cast<int>(scaledH);
    // Always from the full-size copy, so repeated zooms lose no detail. A side
    // of 0 or less makes copy() return null: the box then shows nothing.
    zoomed_ = kept_->copy(sw, sh);
    box_->resize(x(), y(), sw, sh);
    box_->image(zoomed_);
    box_->show();
    redraw();
}

void Fl_ImageViewer::fitwidth() {
    if (!kept_ || kept_->w() <= 0)
        return;
    multiplyratio(static_cast<float>(w()) / static_cast<float>(kept_->w()));
}

void Fl_ImageViewer::fitheight() {
    if (!kept_ || kept_->h() <= 0)
        return;
    multiplyratio(static_cast<float>(h()) / static_cast<float>(kept_->h()));
}

int Fl_ImageViewer::imgw() const { return box_ ? box_->w() : 0; }

int Fl_ImageViewer::imgh() const { return box_ ? box_->h() : 0; }
