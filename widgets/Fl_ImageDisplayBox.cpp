#include "Fl_ImageDisplayBox.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

#include <FL/Fl_Image.H>
#include <FL/fl_draw.H>

namespace {

const int kCellSize = 10; // checkerboard cell, in pixels
const int kRGBA = 4;      // bytes per pixel of the resampled images

} // namespace

Fl_ImageDisplayBox::Fl_ImageDisplayBox(int X, int Y, int W, int H) : Fl_Box(X, Y, W, H, nullptr) {
    box(FL_NO_BOX);
}

Fl_ImageDisplayBox::~Fl_ImageDisplayBox() {
    fg_ = nullptr;
    delete scaled_;
    scaled_ = nullptr;
}

void Fl_ImageDisplayBox::transparent(bool t) {
    transparent_ = t;
    box(t ? FL_NO_BOX : FL_FLAT_BOX);
}

void Fl_ImageDisplayBox::image(Fl_RGB_Image* img) {
    fg_ = img;
    delete scaled_;
    scaled_ = nullptr;
}

void Fl_ImageDisplayBox::bgimage(Fl_RGB_Image* img) {
    bg_ = img;
}

void Fl_ImageDisplayBox::unloadimage() {
    fg_ = nullptr;
    delete scaled_;
    scaled_ = nullptr;
    bg_ = nullptr;
}

void Fl_ImageDisplayBox::draw() {
    fl_push_clip(x(), y(), w(), h());
    Fl_Box::draw();
    if (!transparent_)
        drawcheckerboard();
    if (bg_)
        drawimage(bg_, nullptr, false);
    if (fg_) {
        drawimage(fg_, &scaled_, true);
        if (guides_) {
            // Each line runs from coordinate 0 to the far edge and the clip
            // keeps the part inside the box, so it crosses the whole box.
            fl_color(FL_RED);
            fl_xyline(0, y() + imgY_ - 1, x() + w());
            fl_xyline(0, y() + imgY_ + imgH_, x() + w());
            fl_yxline(x() + imgX_ - 1, 0, y() + h());
            fl_yxline(x() + imgX_ + imgW_, 0, y() + h());
        }
    }
    if (hook_)
        hook_->OnDraw(w(), h());
    fl_pop_clip();
}

void Fl_ImageDisplayBox::drawcheckerboard() {
    fl_color(fl_rgb_color(50, 50, 50));
    fl_rectf(x(), y(), w(), h());
    fl_color(fl_rgb_color(100, 100, 100));
    // Each row's parity starts from its top halved, so the phase follows y():
    // the top-left cell is light at y() 0 (0 / 2 even) and dark at y() 2.
    for (int ry = y(); ry < y() + h(); ry += kCellSize) {
        int counter = ry / 2;
        for (int rx = x(); rx < x() + w(); rx += kCellSize) {
            if (counter % 2 == 0)
                fl_rectf(rx, ry, kCellSize, kCellSize);
            ++counter;
        }
    }
}

void Fl_ImageDisplayBox::drawimage(Fl_RGB_Image* img, Fl_Image** slot, bool fit) {
    if (fit && (img->w() > w() || img->h() > h())) {
        // The width decides first: an image too wide and too tall is scaled
        // by the width alone and may stay taller than the box.
        const float scale = img->w() > w() ? static_cast<float>(w()) / static_cast<float>(img->w())
                                           : static_cast<float>(h()) / static_cast<float>(img->h());
        // Truncated from the exact product, then one pixel short of the box's
        // width is made good: 120 x 60 at 100/120 (0.83333331f) gives
        // 99.9999976 x 49.9999988, so 99 x 49, corrected to 100 x 50.
        imgW_ = static_cast<int>(img->w() * static_cast<double>(scale));
        imgH_ = static_cast<int>(img->h() * static_cast<double>(scale));
        if (imgW_ + 1 == w()) {
            imgW_ = w();
            ++imgH_;
        }
        imgX_ = (w() - imgW_) / 2;
        imgY_ = (h() - imgH_) / 2;
        delete *slot;
        *slot = img->copy(imgW_, imgH_);
        if (*slot)
            (*slot)->draw(x() + imgX_, y() + imgY_, imgW_, imgH_, 0, 0);
        return;
    }
    imgW_ = img->w();
    imgH_ = img->h();
    imgX_ = (w() - imgW_) / 2;
    imgY_ = (h() - imgH_) / 2;
    img->draw(x() + imgX_, y() + imgY_, imgW_, imgH_, 0, 0);
}

void BilinearResizeRGBA(Fl_RGB_Image* src, Fl_RGB_Image** out, int W, int H) {
    if (W <= 0 || H <= 0 || !src || !out || src->d() != kRGBA)
        return;
    const int sw = src->w();
    const int sh = src->h();
    const unsigned char* pixels = src->count() > 0 && src->data()
                                      ? reinterpret_cast<const unsigned char*>(src->data()[0])
                                      : nullptr;
    if (sw <= 0 || sh <= 0 || !pixels)
        return;

    const std::size_t bytes = static_cast<std::size_t>(W) * static_cast<std::size_t>(H) * kRGBA;
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[bytes]);
    if (!buffer)
        return;

    // Output column x samples source column x * (w - 1) / W, so the last
    // column stops short of the source's last one.
    const float sx = static_cast<float>(sw - 1) / static_cast<float>(W);
    const float sy = static_cast<float>(sh - 1) / static_cast<float>(H);
    const std::size_t srcRow = static_cast<std::size_t>(sw) * kRGBA;
    unsigned char* dst = buffer.get();
    for (int y = 0; y < H; ++y) {
        const double py = y * static_cast<double>(sy);
        const int yi = static_cast<int>(py);
        const double fy = static_cast<float>(py - yi);
        // A source one row high has no row below: the row itself stands in.
        const int yn = std::min(yi + 1, sh - 1);
        const unsigned char* row0 = pixels + static_cast<std::size_t>(yi) * srcRow;
        const unsigned char* row1 = pixels + static_cast<std::size_t>(yn) * srcRow;
        for (int x = 0; x < W; ++x) {
            const double px = x * static_cast<double>(sx);
            const int xi = static_cast<int>(px);
            const double fx = static_cast<float>(px - xi);
            const int xn = std::min(xi + 1, sw - 1);
            const unsigned char* p00 = row0 + static_cast<std::size_t>(xi) * kRGBA;
            const unsigned char* p10 = row0 + static_cast<std::size_t>(xn) * kRGBA;
            const unsigned char* p01 = row1 + static_cast<std::size_t>(xi) * kRGBA;
            const unsigned char* p11 = row1 + static_cast<std::size_t>(xn) * kRGBA;
            for (int c = 0; c < kRGBA; ++c) {
                const double v = p00[c] * (1 - fx) * (1 - fy) + p10[c] * fx * (1 - fy) +
                                 p01[c] * (1 - fx) * fy + p11[c] * fx * fy;
                *dst++ = static_cast<unsigned char>(static_cast<float>(v));
            }
        }
    }

    // FLTK frees an image's pixels with delete[] when alloc_array is set.
    Fl_RGB_Image* made = new (std::nothrow) Fl_RGB_Image(buffer.get(), W, H, kRGBA, 0);
    if (!made)
        return;
    made->alloc_array = 1;
    buffer.release();
    *out = made;
}
