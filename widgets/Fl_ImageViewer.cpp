#include "Fl_ImageViewer.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include <FL/Fl_Box.H>
#include <FL/Fl_Image.H>

#include "Fl_Direct_RGB_Image.h"

namespace {

// Fl_Image::copy() allocates with new, so a copy the memory cannot hold
// throws; here it becomes the NULL copy the viewer already handles.
Fl_Image* CopyOrNull(Fl_Image& img, int w, int h) {
    try {
        return img.copy(w, h);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// A side's float product truncates to at most maxW exactly when it is below
// maxW + 1; comparing the float first keeps a huge product (a ratio of 1e30)
// away from a conversion to int that would not fit. The sums are in double:
// INT_MAX + 1 is 2^31 exactly, where a float sum would round other bounds.
bool CopyFits(int w, int h, float r, int maxW, int maxH) {
    const float fw = static_cast<float>(w) * r;
    const float fh = static_cast<float>(h) * r;
    if (!(fw < static_cast<double>(maxW) + 1.0) || !(fh < static_cast<double>(maxH) + 1.0))
        return false;
    const long long pixels = static_cast<long long>(static_cast<int>(fw)) * static_cast<int>(fh);
    return pixels <= Fl_ImageViewer::kMaxZoomedPixels;
}

uint32_t BitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

float FloatOf(uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

} // namespace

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
    // The toolkit sizes the copy's buffer with an int product: a 1000000 x 1504
    // RGB image (4.5e9 bytes) would wrap to a buffer far too small.
    const long long bytes = static_cast<long long>(img->w()) * img->h() * img->d();
    if (bytes > INT_MAX)
        return;
    // A same-size copy() gets a pixel buffer of its own, so the caller may free
    // its buffer as soon as this returns.
    kept_ = CopyOrNull(*img, img->w(), img->h());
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
    // Drawn by the toolkit, the box's far edge must stay within X's 16-bit
    // range in the window.
    const auto* img = dynamic_cast<const Fl_Direct_RGB_Image*>(kept_);
    const bool direct = img && img->drawsdirectly();
    const int maxW = direct ? INT_MAX : kMaxZoomedSide - std::max(0, x());
    const int maxH = direct ? INT_MAX : kMaxZoomedSide - std::max(0, y());
    ratio_ = boundedratio(kept_->w(), kept_->h(), r, maxW, maxH);
    // The product is rounded to float before it is truncated: 1504 times the
    // float 690/1504 (0.45877659) is 689.99999... exactly, but 690.0f as a float.
    const float scaledW = static_cast<float>(kept_->w()) * ratio_;
    const float scaledH = static_cast<float>(kept_->h()) * ratio_;
    const int sw = static_cast<int>(scaledW);
    const int sh = static_cast<int>(scaledH);
    // Always from the full-size copy, so repeated zooms lose no detail. A side
    // that truncates to 0 makes copy() return null: the box then shows nothing.
    zoomed_ = CopyOrNull(*kept_, sw, sh);
    box_->resize(x(), y(), sw, sh);
    box_->image(zoomed_);
    box_->show();
    redraw();
}

// Both sides and the pixel count grow with the ratio, and rounding a product
// to float never reverses an order, so whether a copy fits is monotonic in the
// ratio; and positive floats order like their bit patterns. The search over
// those patterns takes at most 32 steps. A 20000-wide image at 2.0 gets
// 1.6383998, not 32767 / 20000: 20000 times it is 32767.996, which still
// truncates to 32767, and the next float up gives 32768.
float Fl_ImageViewer::boundedratio(int W, int H, float r, int maxW, int maxH) {
    const bool usable = std::isfinite(r) && r > 0.0f;
    if (usable && CopyFits(W, H, r, maxW, maxH))
        return r;
    uint32_t fits = BitsOf(0.0f);
    uint32_t fails = BitsOf(usable ? r : FLT_MAX);
    if (CopyFits(W, H, FloatOf(fails), maxW, maxH))
        return FloatOf(fails);
    while (fails - fits > 1) {
        const uint32_t mid = fits + (fails - fits) / 2;
        if (CopyFits(W, H, FloatOf(mid), maxW, maxH))
            fits = mid;
        else
            fails = mid;
    }
    return FloatOf(fits);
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

int Fl_ImageViewer::imgw() const {
    return box_ ? box_->w() : 0;
}

int Fl_ImageViewer::imgh() const {
    return box_ ? box_->h() : 0;
}
