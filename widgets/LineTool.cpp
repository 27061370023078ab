#include "LineTool.h"

#include <FL/Enumerations.H>
#include <FL/fl_draw.H>

#include "Fl_ImageViewer.h"
#include "OverlayDraw.h"

bool LineTool::Press(Fl_ImageViewer& viewer, int x, int y) {
    int column = 0, row = 0;
    if (!viewer.imagepixel(x, y, column, row))
        return false;
    pressX_ = x;
    pressY_ = y;
    moved_ = false;
    pressEnds_ = Ends{column, row, column, row};
    return true;
}

void LineTool::Drag(Fl_ImageViewer& viewer, int x, int y) {
    if (x == pressX_ && y == pressY_ && !moved_)
        return;
    int column = 0, row = 0;
    if (!viewer.nearestpixel(x, y, column, row))
        return;
    moved_ = true;
    const Ends e{pressEnds_.x1, pressEnds_.y1, column, row};
    if (drawn_ && e == ends_)
        return;
    ends(e);
    viewer.redraw();
}

void LineTool::Release(Fl_ImageViewer& viewer, int /*x*/, int /*y*/) {
    if (moved_)
        return;
    clear();
    viewer.redraw();
}

int LineTool::Cursor() const {
    return FL_CURSOR_CROSS;
}

void LineTool::ends(const Ends& e) {
    drawn_ = true;
    ends_ = e;
    if (changed_ != nullptr)
        changed_(changedData_);
}

void LineTool::clear(bool report) {
    if (!drawn_)
        return;
    drawn_ = false;
    if (report && changed_ != nullptr)
        changed_(changedData_);
}

void LineTool::DrawOverlay(const ImageToScreen& map) const {
    if (!drawn_)
        return;
    fl_color(kSelectionColor);
    // The middle of pixel c lies at image x c + 0.5.
    LineClipped(map, map.X(ends_.x1 + 0.5), map.Y(ends_.y1 + 0.5), map.X(ends_.x2 + 0.5),
                map.Y(ends_.y2 + 0.5));
}
