#include "Fl_Direct_RGB_Image.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <FL/Fl_Device.H>
#include <FL/fl_draw.H>

#include "RgbShuffle.h"

namespace {

// X takes coordinates as 16-bit integers, and no drawable is larger.
const long long kMaxCoord = SHRT_MAX;

// A zoomed frame is written once, mostly into memory fresh from the kernel,
// whose first touch costs more than the copy itself in 4 KiB pages (58 MiB:
// about 60 ms here, 6 ms in 2 MiB pages). So large buffers ask for huge pages.
const size_t kHugePage = size_t(2) << 20;
const size_t kHugePagesFrom = 4 * kHugePage;

// new[], as the toolkit's destructor delete[]s an image's own pixels.
std::unique_ptr<uchar[]> NewPixels(size_t bytes) {
    std::unique_ptr<uchar[]> p(new uchar[bytes]);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes >= kHugePagesFrom) {
        const uintptr_t start = reinterpret_cast<uintptr_t>(p.get());
        const uintptr_t begin = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
        const uintptr_t end = (start + bytes) & ~uintptr_t(kHugePage - 1);
        // Only advice: where it is refused the pages are simply small.
        if (end > begin)
            madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
#endif
    return p;
}

// The toolkit's error stepping picks, for destination index i of n, the
// source index floor(i * from / n): after i steps the error term holds
// n - i * (from % n) plus the n's it got back, kept in (0, n], so it has
// wrapped floor(i * (from % n) / n) times on top of i * (from / n) whole steps.
// Here the same floor is kept exactly as quotient and remainder.
class Stepper {
    int q_;
    long long r_, n_;
    int at_ = 0;
    long long rem_ = 0; // i * from == at_ * n + rem_, 0 <= rem_ < n
public:
    // Starting at destination index `start`.
    Stepper(int from, int n, int start = 0) : q_(from / n), r_(from % n), n_(n) {
        const long long p = static_cast<long long>(start) * from;
        at_ = static_cast<int>(p / n);
        rem_ = p % n;
    }
    int at() const { return at_; }
    void next() {
        at_ += q_;
        rem_ += r_;
        if (rem_ >= n_) {
            rem_ -= n_;
            ++at_;
        }
    }
};

// Byte offset within a source row of the pixel each destination column
// from `start` on, `count` of them, shows.
std::vector<uint32_t> ColumnOffsets(int from, int n, int depth, int start, int count) {
    std::vector<uint32_t> offsets(static_cast<size_t>(count));
    Stepper s(from, n, start);
    for (uint32_t& o : offsets) {
        o = static_cast<uint32_t>(s.at()) * static_cast<uint32_t>(depth);
        s.next();
    }
    return offsets;
}

template <int D> void GatherRow(const uchar* src, const uint32_t* offsets, int n, uchar* dst) {
    for (int i = 0; i < n; ++i)
        std::memcpy(dst + static_cast<size_t>(i) * D, src + offsets[i], D);
}

// How one copy picks the pixels of a three-byte row, worked out once.
struct RgbRowPlan {
    const uint32_t* offsets;
    int n;
    // Pixels that may be moved as four bytes, the fourth overwritten by the
    // next pixel: each reads a byte past its pixel, so its source column is
    // not the row's last, and writes one into the next pixel.
    int wide;
    // The leading pixels moved four at a time by byte shuffles; the rest
    // are moved one by one.
    RgbShufflePlan shuffles;
};

void GatherRgbRow(const uchar* src, const RgbRowPlan& plan, uchar* dst) {
    ShuffleRgbBlocks(src, plan.shuffles, dst);
    int i = 4 * plan.shuffles.blocks;
    const uint32_t* offsets = plan.offsets;
    const int wide = plan.wide;
    const int n = plan.n;
    for (; i < wide; ++i) {
        uint32_t px;
        std::memcpy(&px, src + offsets[i], 4);
        std::memcpy(dst + static_cast<size_t>(i) * 3, &px, 4);
    }
    for (; i < n; ++i)
        std::memcpy(dst + static_cast<size_t>(i) * 3, src + offsets[i], 3);
}

void GatherRow(int depth, const uchar* src, const RgbRowPlan& plan, uchar* dst) {
    switch (depth) {
    case 1:
        GatherRow<1>(src, plan.offsets, plan.n, dst);
        break;
    case 2:
        GatherRow<2>(src, plan.offsets, plan.n, dst);
        break;
    case 3:
        GatherRgbRow(src, plan, dst);
        break;
    default:
        GatherRow<4>(src, plan.offsets, plan.n, dst);
        break;
    }
}

// The w x h part from (x, y) of the W x H nearest-neighbour copy of a
// sw x sh image of `depth` bytes a pixel, rows `line` bytes apart, into
// `out` with rows packed.
void ScalePart(const uchar* array, ptrdiff_t line, int sw, int sh, int depth, int W, int H, int x,
               int y, int w, int h, uchar* out) {
    const std::vector<uint32_t> offsets = ColumnOffsets(sw, W, depth, x, w);
    RgbRowPlan plan;
    plan.offsets = offsets.data();
    plan.n = w;
    plan.wide = 0;
    if (depth == 3) {
        // The columns before the first that shows the source row's last pixel.
        const int beforeLast = static_cast<int>(
            std::lower_bound(offsets.begin(), offsets.end(), static_cast<uint32_t>(sw - 1) * 3) -
            offsets.begin());
        plan.wide = std::min(beforeLast, w - 1);
        PlanRgbShuffles(plan.offsets, plan.n, sw * 3, plan.shuffles);
    }
    const size_t outRow = static_cast<size_t>(w) * depth;
    Stepper row(sh, H, y);
    int built = -1;
    for (int i = 0; i < h; ++i, row.next()) {
        uchar* to = out + outRow * i;
        // An upscale repeats each source row; it is gathered once.
        if (row.at() == built) {
            std::memcpy(to, to - outRow, outRow);
        } else {
            GatherRow(depth, array + line * row.at(), plan, to);
            built = row.at();
        }
    }
}

// The toolkit's copy, rewrapped: same pixels, this class.
Fl_Image* Adopt(Fl_Image* made) {
    Fl_RGB_Image* rgb = dynamic_cast<Fl_RGB_Image*>(made);
    if (!rgb)
        return made;
    std::unique_ptr<Fl_RGB_Image> from(rgb);
    auto* img = new Fl_Direct_RGB_Image(from->array, from->w(), from->h(), from->d(), from->ld());
    img->alloc_array = from->alloc_array;
    from->alloc_array = 0;
    return img;
}

} // namespace

Fl_Direct_RGB_Image::Fl_Direct_RGB_Image(const uchar* bits, int W, int H, int D, int LD)
    : Fl_RGB_Image(bits, W, H, D, LD) {}

// Destination column x shows source column floor(x * w() / W), row y source
// row floor(y * h() / H): Fl_RGB_Image's nearest-neighbour pick, exactly.
Fl_Image* Fl_Direct_RGB_Image::copy(int W, int H) {
    const int sw = w();
    const int sh = h();
    const int depth = d();
    // Shapes no caller makes are left to the toolkit, whatever it does with them.
    if (sw < 0 || sh < 0 || depth < 0 || depth > 4)
        return Adopt(Fl_RGB_Image::copy(W, H));
    const ptrdiff_t line = ld() ? ld() : static_cast<ptrdiff_t>(sw) * depth;
    const size_t rowBytes = static_cast<size_t>(sw) * depth;

    if ((W == sw && H == sh) || !sw || !sh || !depth || !array) {
        if (!array)
            return new Fl_Direct_RGB_Image(array, sw, sh, depth, ld());
        std::unique_ptr<uchar[]> pixels = NewPixels(rowBytes * static_cast<size_t>(sh));
        if (line == static_cast<ptrdiff_t>(rowBytes)) {
            std::memcpy(pixels.get(), array, rowBytes * static_cast<size_t>(sh));
        } else {
            for (int y = 0; y < sh; ++y)
                std::memcpy(pixels.get() + rowBytes * y, array + line * y, rowBytes);
        }
        auto* img = new Fl_Direct_RGB_Image(pixels.get(), sw, sh, depth);
        img->alloc_array = 1;
        pixels.release();
        return img;
    }
    if (W <= 0 || H <= 0)
        return nullptr;
    if (Fl_Image::RGB_scaling() != FL_RGB_SCALING_NEAREST)
        return Adopt(Fl_RGB_Image::copy(W, H));

    const size_t outRow = static_cast<size_t>(W) * depth;
    std::unique_ptr<uchar[]> pixels = NewPixels(outRow * static_cast<size_t>(H));
    ScalePart(array, line, sw, sh, depth, W, H, 0, 0, W, H, pixels.get());
    auto* img = new Fl_Direct_RGB_Image(pixels.get(), W, H, depth);
    img->alloc_array = 1;
    pixels.release();
    return img;
}

// The toolkit draws an RGB image by putting all of it into a pixmap, then
// copying the part inside the clip; X refuses pixmaps past 32767 and takes
// clip rectangles in 16-bit coordinates. Here the part inside the clip is
// found in long long arithmetic first and put to the window as it is. On a
// 24-bit screen each pixel converts on its own, so the screen shows the bytes
// the toolkit's pixmap would hold.
void Fl_Direct_RGB_Image::draw(int XP, int YP, int WP, int HP, int cx, int cy) {
    const int depth = d();
    const ptrdiff_t line = ld() ? ld() : static_cast<ptrdiff_t>(w()) * depth;
    if (!drawsdirectly() || !array || line > INT_MAX || line < INT_MIN ||
        fl_graphics_driver != Fl_Display_Device::display_device()->driver()) {
        Fl_RGB_Image::draw(XP, YP, WP, HP, cx, cy);
        return;
    }
    // The request, the picture (its corner at XP - cx, YP - cy) and the range
    // of X coordinates, intersected.
    const long long left = std::max({static_cast<long long>(XP), 0LL + XP - cx, 0LL});
    const long long top = std::max({static_cast<long long>(YP), 0LL + YP - cy, 0LL});
    const long long right = std::min({0LL + XP + WP, 0LL + XP - cx + w(), kMaxCoord});
    const long long bottom = std::min({0LL + YP + HP, 0LL + YP - cy + h(), kMaxCoord});
    if (right <= left || bottom <= top)
        return;
    int X, Y, W, H;
    fl_clip_box(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                static_cast<int>(bottom - top), X, Y, W, H);
    if (W <= 0 || H <= 0)
        return;
    const ptrdiff_t sx = static_cast<ptrdiff_t>(X) - (0LL + XP - cx);
    const ptrdiff_t sy = static_cast<ptrdiff_t>(Y) - (0LL + YP - cy);
    fl_draw_image(array + sy * line + sx * depth, X, Y, W, H, depth, static_cast<int>(line));
}

bool Fl_Direct_RGB_Image::copypart(const Fl_RGB_Image& img, int W, int H, int x, int y, int w,
                                   int h, uchar* out) {
    const int depth = img.d();
    const uchar* array = img.array;
    if (depth < 1 || depth > 4 || !array || img.w() <= 0 || img.h() <= 0 || W <= 0 || H <= 0 ||
        w <= 0 || h <= 0 || x < 0 || y < 0 || x > W - w || y > H - h)
        return false;
    const ptrdiff_t line = img.ld() ? img.ld() : static_cast<ptrdiff_t>(img.w()) * depth;
    ScalePart(array, line, img.w(), img.h(), depth, W, H, x, y, w, h, out);
    return true;
}
