#include "WindowPlacement.h"

#include <algorithm>
#include <cstdint>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include "WindowGeometry.h"

namespace WindowPlacement {

namespace {

namespace G = WindowGeometry;

// `v` moved into lo .. hi; lo when the range is empty (a window wider than
// the area keeps its left edge on the area's).
int Clamp(int v, int lo, int hi) {
    return std::max(lo, std::min(v, hi));
}

int64_t Overlap(const Box& a, const Box& b) {
    const int64_t w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    const int64_t h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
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

// The toolkit places a window's inside (StaticGravity on X11); its frame is
// taken to be as thick as main's on the left, right and bottom, the rest on
// top (a title bar): decorated 802 x 723 around 800 x 700 gives 1, 1, 22.
void Place(Fl_Window& window, Fl_Window& main) {
    if (window.shown() || !main.shown())
        return;
    const int frameW = std::max(0, main.decorated_w() - main.w());
    const int frameH = std::max(0, main.decorated_h() - main.h());
    const int side = frameW / 2;
    const int top = std::max(0, frameH - side);
    int X = 0, Y = 0, W = 0, H = 0;
    Fl::screen_work_area(X, Y, W, H, main.x() + main.w() / 2, main.y() + main.h() / 2);
    Box kept[2];
    KeptOf(main.x(), main.y(), main.w(), main.h(), kept);
    const Box frame =
        Beside(Box{main.x() - side, main.y() - top, main.w() + frameW, main.h() + frameH}, kept,
               window.w() + frameW, window.h() + frameH, Box{X, Y, W, H});
    window.position(frame.x + side, frame.y + top);
}

void ShowBeside(Fl_Window& window, Fl_Window& main) {
    Place(window, main);
    window.show();
}

} // namespace WindowPlacement
