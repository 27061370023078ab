#include "RegionTool.h"

#include <algorithm>

#include <FL/Enumerations.H>
#include <FL/fl_draw.H>

#include "Fl_ImageViewer.h"
#include "OverlayDraw.h"

void RegionTool::Changed() {
    if (changed_ != nullptr)
        changed_(changedData_);
}

bool RegionTool::Press(Fl_ImageViewer& viewer, int x, int y) {
    if (!viewer.imagepixel(x, y, anchorColumn_, anchorRow_))
        return false;
    pressX_ = x;
    pressY_ = y;
    moved_ = false;
    return true;
}

void RegionTool::Drag(Fl_ImageViewer& viewer, int x, int y) {
    if (x == pressX_ && y == pressY_ && !moved_)
        return;
    int column = 0, row = 0;
    if (!viewer.nearestpixel(x, y, column, row))
        return;
    moved_ = true;
    ImageRegion r;
    r.x = std::min(column, anchorColumn_);
    r.y = std::min(row, anchorRow_);
    r.width = std::max(column, anchorColumn_) - r.x + 1;
    r.height = std::max(row, anchorRow_) - r.y + 1;
    if (selected_ && r == region_)
        return;
    region(r);
    viewer.redraw();
}

void RegionTool::Release(Fl_ImageViewer& viewer, int /*x*/, int /*y*/) {
    if (moved_)
        return;
    clear();
    viewer.redraw();
}

int RegionTool::Cursor() const {
    return FL_CURSOR_CROSS;
}

void RegionTool::region(const ImageRegion& r) {
    selected_ = true;
    region_ = r;
    Changed();
}

void RegionTool::clear(bool report) {
    if (!selected_)
        return;
    selected_ = false;
    if (report)
        Changed();
}

void RegionTool::DrawOverlay(const ImageToScreen& map) const {
    if (!selected_)
        return;
    const int64_t left = map.X(static_cast<int64_t>(region_.x));
    const int64_t top = map.Y(static_cast<int64_t>(region_.y));
    const int64_t right = map.X(static_cast<int64_t>(region_.x) + region_.width) - 1;
    const int64_t bottom = map.Y(static_cast<int64_t>(region_.y) + region_.height) - 1;
    fl_color(kSelectionColor);
    FillClipped(map, left, top, right - left + 1, 1);
    FillClipped(map, left, bottom, right - left + 1, 1);
    FillClipped(map, left, top, 1, bottom - top + 1);
    FillClipped(map, right, top, 1, bottom - top + 1);
}
