#include "WindowPlacement.h"

#include <algorithm>
#include <cstdint>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#if !defined(_WIN32) && !defined(__APPLE__)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

#include "WindowGeometry.h"

namespace WindowPlacement {

namespace {

namespace G = WindowGeometry;

// `v` moved into lo .. hi; lo when the range is empty (a window wider than
// the area keeps its left edge on the area's).
// The border FLTK 1.3 keeps on the screen for a window it maps (Fl_X::make_xid).
const int kLeastSide = 1;
const int kLeastTop = 20;

int Clamp(int v, int lo, int hi) {
    return std::max(lo, std::min(v, hi));
}

int64_t Overlap(const Box& a, const Box& b) {
    const int64_t w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    const int64_t h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

// The frame the window manager put around shown `w`, as it says in
// _NET_FRAME_EXTENTS; false where it says nothing (no window manager, or
// not X11).
bool FrameExtents(Fl_Window& w, int& left, int& right, int& top, int& bottom) {
#if defined(_WIN32) || defined(__APPLE__)
    (void)w, (void)left, (void)right, (void)top, (void)bottom;
    return false;
#else
    const Atom extents = XInternAtom(fl_display, "_NET_FRAME_EXTENTS", True);
    if (extents == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(fl_display, fl_xid(&w), extents, 0, 4, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) != Success ||
        data == nullptr)
        return false;
    const bool found = format == 32 && count == 4;
    if (found) {
        // Format 32 comes as longs, whatever their width.
        const long* v = reinterpret_cast<const long*>(data);
        left = static_cast<int>(v[0]);
        right = static_cast<int>(v[1]);
        top = static_cast<int>(v[2]);
        bottom = static_cast<int>(v[3]);
    }
    XFree(data);
    return found;
#endif
}

} // namespace

Box Beside(const Box& main, const Box (&kept)[2], int w, int h, const Box& area) {
    const int right = area.x + area.w, bottom = area.y + area.h;
    const int topLevel = Clamp(main.y, area.y, bottom - h);
    const int leftLevel = Clamp(main.x, area.x, right - w);
    if (h <= area.h) {
        if (main.x + main.w + w <= right)
            return Box{std::max(main.x + main.w, area.x), topLevel, w, h};
        if (main.x - w >= area.x)
            return Box{std::min(main.x - w, right - w), topLevel, w, h};
    }
    if (w <= area.w && main.y + main.h + h <= bottom)
        return Box{leftLevel, std::max(main.y + main.h, area.y), w, h};

    // No side has room. The area covered is, along each axis, linear
    // between the places where an edge of the window meets an edge of a kept
    // box or of the area, so its least lies at one of those: main's edges
    // first, then the kept boxes', then the area's.
    const int xs[] = {main.x + main.w,       main.x - w,    main.x,
                      kept[0].x + kept[0].w, kept[0].x - w, kept[1].x + kept[1].w,
                      kept[1].x - w,         right - w,     area.x};
    const int ys[] = {main.y,        main.y + main.h,       main.y - h,    kept[0].y + kept[0].h,
                      kept[0].y - h, kept[1].y + kept[1].h, kept[1].y - h, bottom - h,
                      area.y};
    Box best{Clamp(xs[0], area.x, right - w), Clamp(ys[0], area.y, bottom - h), w, h};
    int64_t least = -1;
    for (int x : xs)
        for (int y : ys) {
            const Box b{Clamp(x, area.x, right - w), Clamp(y, area.y, bottom - h), w, h};
            const int64_t covered = Overlap(b, kept[0]) + Overlap(b, kept[1]);
            if (least < 0 || covered < least) {
                least = covered;
                best = b;
            }
        }
    return best;
}

void KeptOf(int x, int y, int w, int h, Box (&kept)[2]) {
    const int dw = w - G::kWidth;
    const int dh = G::ViewerGrowth(h);
    kept[0] = Box{x + G::kViewer.x, y + G::kViewer.y, G::kViewer.w + dw, G::kViewer.h + dh};
    kept[1] = Box{x + G::kInfoBox.x, y + G::kInfoBox.y + dh, G::kInfoBox.w + dw,
                  G::kInfoBox.h + G::StripGrowth(h)};
}

// The toolkit places a window's inside (StaticGravity on X11), so the frame
// around it is taken from the window manager (_NET_FRAME_EXTENTS on X11),
// else from main's decorated size, as thick as main's on the left, right and
// bottom and the rest on top: decorated 802 x 723 around 800 x 700 gives 1,
// 1, 22. Without a window manager there is no frame, but the toolkit still
// keeps a border of its own guess (1 pixel, a 20-pixel title) on the screen,
// moving a window placed closer to an edge; the frame is taken as at least
// that.
void Place(Fl_Window& window, Fl_Window& main) {
    if (window.shown() || !main.shown())
        return;
    int left = 0, right = 0, top = 0, bottom = 0;
    if (!FrameExtents(main, left, right, top, bottom)) {
        left = right = bottom = (main.decorated_w() - main.w()) / 2;
        top = main.decorated_h() - main.h() - bottom;
    }
    left = std::max(left, kLeastSide);
    right = std::max(right, kLeastSide);
    bottom = std::max(bottom, kLeastSide);
    top = std::max(top, kLeastTop);
    int X = 0, Y = 0, W = 0, H = 0;
    Fl::screen_work_area(X, Y, W, H, main.x() + main.w() / 2, main.y() + main.h() / 2);
    Box kept[2];
    KeptOf(main.x(), main.y(), main.w(), main.h(), kept);
    const Box frame = Beside(
        Box{main.x() - left, main.y() - top, main.w() + left + right, main.h() + top + bottom},
        kept, window.w() + left + right, window.h() + top + bottom, Box{X, Y, W, H});
    window.position(frame.x + left, frame.y + top);
}

void ShowBeside(Fl_Window& window, Fl_Window& main) {
    Place(window, main);
    window.show();
}

} // namespace WindowPlacement
