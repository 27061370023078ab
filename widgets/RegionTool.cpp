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

// A region drawn on a wider image keeps its size on a narrower one; the
// outline goes round the part inside the picture, the pixels measured.
void RegionTool::DrawOverlay(const ImageToScreen& map) const {
    ImageRegion r;
    if (!held() || !region_.ClipTo(map.keptW, map.keptH, r))
        return;
    const int64_t left = map.X(static_cast<int64_t>(r.x));
    const int64_t top = map.Y(static_cast<int64_t>(r.y));
    const int64_t right = map.X(static_cast<int64_t>(r.x) + r.width) - 1;
    const int64_t bottom = map.Y(static_cast<int64_t>(r.y) + r.height) - 1;
    fl_color(kSelectionColor);
    FillClipped(map, left, top, right - left + 1, 1);
    FillClipped(map, left, bottom, right - left + 1, 1);
    FillClipped(map, left, top, 1, bottom - top + 1);
    FillClipped(map, right, top, 1, bottom - top + 1);
}
