#include "Fl_ImageViewer.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Image.H>
#include <FL/fl_draw.H>

#include "Fl_Direct_RGB_Image.h"
#include "ImageOverlay.h"
#include "ViewMath.h"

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

// X takes coordinates as 16-bit integers.
const long long kMaxCoord = SHRT_MAX;

// The toolkit's pick never shows a downscaled image's last column or row;
// the view's last column and row show them instead, as SourceIndexAt() maps
// them (1000 columns at 674: screen column 673 shows 999, not 998). `out`
// holds the w x h part from (x, y) of the zw x zh picture, rows packed, as
// copypart() made it; every other pixel stays the toolkit's.
void ShowLastColumnAndRow(const Fl_RGB_Image& img, int zw, int zh, int x, int y, int w, int h,
                          uchar* out) {
    const int kw = img.w();
    const int kh = img.h();
    const int depth = img.d();
    const ptrdiff_t line = img.ld() ? img.ld() : static_cast<ptrdiff_t>(kw) * depth;
    const size_t outRow = static_cast<size_t>(w) * depth;
    auto source = [&](int32_t column, int32_t row) {
        return img.array + line * row + static_cast<ptrdiff_t>(column) * depth;
    };
    if (zw < kw && x + w == zw)
        for (int i = 0; i < h; ++i)
            std::memcpy(out + outRow * i + static_cast<size_t>(w - 1) * depth,
                        source(kw - 1, SourceIndexAt(y + i, kh, zh)), depth);
    if (zh < kh && y + h == zh)
        for (int j = 0; j < w; ++j)
            std::memcpy(out + outRow * (h - 1) + static_cast<size_t>(j) * depth,
                        source(SourceIndexAt(x + j, kw, zw), kh - 1), depth);
}

} // namespace

// The inner box: the scroll group places, clips and pans it as before, and
// it has the viewer draw what shows of the picture in its place.
class Fl_ImageViewer::Picture : public Fl_Box {
    Fl_ImageViewer& viewer_;

public:
    Picture(Fl_ImageViewer& viewer, int X, int Y, int W, int H)
        : Fl_Box(X, Y, W, H, nullptr), viewer_(viewer) {}
    void draw() override { viewer_.drawpicture(); }
};

Fl_ImageViewer::Fl_ImageViewer(int X, int Y, int W, int H) : Fl_Scroll(X, Y, W, H, nullptr) {
    box(FL_FLAT_BOX);
    type(Fl_Scroll::BOTH);
    begin();
    // Owned by the viewer, but a child of the group too: the destructor
    // deletes it first, which takes it out of the group.
    box_ = new Picture(*this, X, Y, 10, 10);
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
    box_->show();
    redraw();
}

void Fl_ImageViewer::unloadimage() {
    if (box_)
        box_->hide();
    delete kept_;
    kept_ = nullptr;
    // The buffer stays for the next picture, which then draws into memory
    // already touched.
    shownPart_ = Part();
}

void Fl_ImageViewer::multiplyratio(float r) {
    if (!box_ || !kept_)
        return;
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
    // Drawn from the full-size copy, so repeated zooms lose no detail. A side
    // that truncates to 0 leaves an empty box, which shows nothing.
    box_->resize(x(), y(), std::max(0, sw), std::max(0, sh));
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

// The ratio whose picture truncates to `side` pixels from `kept`: the float
// quotient, or the next float up where the product rounds below (float
// quotients rarely do, but the rule is exact, not likely).
static float RatioFor(int side, int kept) {
    float r = static_cast<float>(side) / static_cast<float>(kept);
    while (static_cast<int>(static_cast<float>(kept) * r) < side)
        r = std::nextafter(r, FLT_MAX);
    return r;
}

float Fl_ImageViewer::fitwidthratio() const {
    if (!kept_ || kept_->w() <= 0)
        return 0.0f;
    int X = 0, Y = 0, W = 0, H = 0;
    viewbox(X, Y, W, H);
    const float whole = RatioFor(W, kept_->w());
    // Fitted to the whole width, the picture is as wide as the view and so
    // calls for no horizontal bar; taller than the view, it calls for the
    // vertical one, whose strip would hide its last columns (of 1000 at 690
    // with a 16-pixel bar, the last 24). It then gets the width beside it.
    const int tall = static_cast<int>(static_cast<float>(kept_->h()) * whole);
    if (tall <= H)
        return whole;
    const int bar = scrollbar_size() > 0 ? scrollbar_size() : Fl::scrollbar_size();
    return RatioFor(std::max(1, W - bar), kept_->w());
}

void Fl_ImageViewer::fitwidth() {
    if (!kept_ || kept_->w() <= 0)
        return;
    multiplyratio(fitwidthratio());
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

int Fl_ImageViewer::keptw() const {
    return kept_ ? kept_->w() : 0;
}

int Fl_ImageViewer::kepth() const {
    return kept_ ? kept_->h() : 0;
}

bool Fl_ImageViewer::haspicture() const {
    return box_ && kept_ && box_->visible();
}

void Fl_ImageViewer::viewbox(int& X, int& Y, int& W, int& H) const {
    X = x() + Fl::box_dx(box());
    Y = y() + Fl::box_dy(box());
    W = w() - Fl::box_dw(box());
    H = h() - Fl::box_dh(box());
}

void Fl_ImageViewer::picturearea(int& X, int& Y, int& W, int& H) const {
    int boxW = 0, boxH = 0;
    viewbox(X, Y, boxW, boxH);
    const int bar = scrollbar_size() > 0 ? scrollbar_size() : Fl::scrollbar_size();
    VisibleArea(boxW, boxH, imgw(), imgh(), bar, W, H);
}

bool Fl_ImageViewer::pictureoffset(int& px, int& py) const {
    if (!haspicture())
        return false;
    int bx = 0, by = 0, bw = 0, bh = 0;
    viewbox(bx, by, bw, bh);
    // Read from where the picture sits: after a zoom the toolkit puts it back
    // at the corner, but its own position counter only catches up when it
    // next draws.
    px = bx - box_->x();
    py = by - box_->y();
    return true;
}

void Fl_ImageViewer::scrollpicture(int px, int py) {
    int sx = 0, sy = 0;
    if (!pictureoffset(sx, sy))
        return;
    int ax = 0, ay = 0, aw = 0, ah = 0;
    picturearea(ax, ay, aw, ah);
    px = ClampScroll(px, imgw() - aw);
    py = ClampScroll(py, imgh() - ah);
    // scroll_to() moves the picture by the change of the position counter,
    // so the counter's lag behind the picture is added on.
    scroll_to(xposition() + px - sx, yposition() + py - sy);
}

bool Fl_ImageViewer::imagepixel(int X, int Y, int& column, int& row) const {
    int sx = 0, sy = 0;
    if (!pictureoffset(sx, sy))
        return false;
    int ax = 0, ay = 0, aw = 0, ah = 0;
    picturearea(ax, ay, aw, ah);
    if (X < ax || X >= ax + aw || Y < ay || Y >= ay + ah)
        return false;
    const int32_t c = SourceIndexAt(static_cast<int64_t>(sx) + (X - ax), kept_->w(), imgw());
    const int32_t r = SourceIndexAt(static_cast<int64_t>(sy) + (Y - ay), kept_->h(), imgh());
    if (c < 0 || r < 0)
        return false;
    column = c;
    row = r;
    return true;
}

bool Fl_ImageViewer::nearestpixel(int X, int Y, int& column, int& row) const {
    const ImageToScreen map = mapping();
    if (map.clipW <= 0 || map.clipH <= 0)
        return false;
    return imagepixel(std::clamp(X, map.clipX, map.clipX + map.clipW - 1),
                      std::clamp(Y, map.clipY, map.clipY + map.clipH - 1), column, row);
}

ImageToScreen Fl_ImageViewer::mapping() const {
    ImageToScreen map;
    int sx = 0, sy = 0;
    if (!pictureoffset(sx, sy))
        return map;
    picturearea(map.clipX, map.clipY, map.clipW, map.clipH);
    map.originX = map.clipX - sx;
    map.originY = map.clipY - sy;
    map.keptW = kept_->w();
    map.keptH = kept_->h();
    map.zoomedW = imgw();
    map.zoomedH = imgh();
    // The picture can be smaller than the area it may use.
    map.clipW = std::min(map.clipW, imgw() - sx);
    map.clipH = std::min(map.clipH, imgh() - sy);
    return map;
}

void Fl_ImageViewer::zoomabout(float r, int X, int Y) {
    int sx = 0, sy = 0;
    if (!kept_ || !pictureoffset(sx, sy))
        return;
    int ax = 0, ay = 0, aw = 0, ah = 0;
    picturearea(ax, ay, aw, ah);
    const int px = X - ax;
    const int py = Y - ay;
    const int oldW = imgw();
    const int oldH = imgh();
    multiplyratio(r);
    picturearea(ax, ay, aw, ah);
    const int newW = imgw();
    const int newH = imgh();
    scrollpicture(AnchoredScroll(sx, px, oldW, newW, kept_->w(), newW - aw),
                  AnchoredScroll(sy, py, oldH, newH, kept_->h(), newH - ah));
}

// The zoomed picture's part inside the box, the scroll group's inner area
// and the clip, in long long until it is known to be small: the box of a
// zoomed picture can lie far outside X's 16-bit range. Each draw scales just
// that part of the kept copy (690 x 400 of the main window's view, 828 KB,
// whatever the zoom) into a buffer kept for the next, the same bytes as the
// toolkit's nearest-neighbour copy of the whole picture holds there, but for
// the image's last column and row at the end of a downscaled side.
void Fl_ImageViewer::drawpicture() {
    auto* img = dynamic_cast<Fl_RGB_Image*>(kept_);
    const int zw = box_->w();
    const int zh = box_->h();
    if (!img || zw <= 0 || zh <= 0)
        return;
    int vx = 0, vy = 0, vw = 0, vh = 0;
    viewbox(vx, vy, vw, vh);
    const long long left = std::max({0LL + box_->x(), 0LL + vx, 0LL});
    const long long top = std::max({0LL + box_->y(), 0LL + vy, 0LL});
    const long long right = std::min({0LL + box_->x() + zw, 0LL + vx + vw, kMaxCoord});
    const long long bottom = std::min({0LL + box_->y() + zh, 0LL + vy + vh, kMaxCoord});
    if (right <= left || bottom <= top)
        return;
    int X = 0, Y = 0, W = 0, H = 0;
    fl_clip_box(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                static_cast<int>(bottom - top), X, Y, W, H);
    if (W <= 0 || H <= 0)
        return;
    const int depth = img->d();
    // A redraw of the same view (an overlay that changed, an expose) draws
    // the part scaled last time again.
    const Part part{zw, zh, X - box_->x(), Y - box_->y(), W, H};
    if (!(part == shownPart_)) {
        shownPart_ = Part();
        const size_t bytes = static_cast<size_t>(W) * H * depth;
        try {
            if (shown_.size() < bytes)
                shown_.resize(bytes);
        } catch (const std::bad_alloc&) {
            return;
        }
        if (!Fl_Direct_RGB_Image::copypart(*img, zw, zh, part.x, part.y, W, H, shown_.data()))
            return;
        ShowLastColumnAndRow(*img, zw, zh, part.x, part.y, W, H, shown_.data());
        shownPart_ = part;
    }
    if (depth == 1 || depth == 3) {
        fl_draw_image(shown_.data(), X, Y, W, H, depth);
        return;
    }
    // With alpha: blended over the box's ground, as the toolkit draws it.
    fl_color(box_->color());
    fl_rectf(X, Y, W, H);
    Fl_RGB_Image blended(shown_.data(), W, H, depth);
    blended.draw(X, Y);
}

void Fl_ImageViewer::draw() {
    fl_push_clip(x(), y(), w(), h());
    Fl_Scroll::draw();
    if (overlay_ != nullptr && haspicture()) {
        const ImageToScreen map = mapping();
        if (map.clipW > 0 && map.clipH > 0) {
            fl_push_clip(map.clipX, map.clipY, map.clipW, map.clipH);
            overlay_->DrawOverlay(map);
            fl_pop_clip();
        }
    }
    fl_pop_clip();
}
