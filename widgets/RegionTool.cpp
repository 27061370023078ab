#include "RegionTool.h"

#include <algorithm>

#include <FL/fl_draw.H>

#include "OverlayDraw.h"

bool RegionTool::DragTo(int column, int row) {
    ImageRegion r;
    r.x = std::min(column, anchorColumn());
    r.y = std::min(row, anchorRow());
    r.width = std::max(column, anchorColumn()) - r.x + 1;
    r.height = std::max(row, anchorRow()) - r.y + 1;
    if (held() && r == region_)
        return false;
    region(r);
    return true;
}

void RegionTool::region(const ImageRegion& r) {
    region_ = r;
    Hold();
}

void RegionTool::DrawOverlay(const ImageToScreen& map) const {
    if (!held())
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
