/*
 * Holds the two pixel ends of a line, reports each change through Hold, and draws the line between
 * pixel middles while one is held.
 */
#include "LineTool.h"

#include <FL/fl_draw.H>

#include "OverlayDraw.h"

bool LineTool::DragTo(int column, int row) {
    const Ends e{anchorColumn(), anchorRow(), column, row};
    // After the first drag, an unchanged line needs no redraw or report.
    if (held() && e == ends_)
        return false;
    ends(e);
    return true;
}

void LineTool::ends(const Ends& e) {
    ends_ = e;
    Hold();
}

void LineTool::DrawOverlay(const ImageToScreen& map) const {
    if (!held())
        return;
    fl_color(kSelectionColor);
    // The middle of pixel c lies at image x c + 0.5.
    LineClipped(map, map.X(ends_.x1 + 0.5), map.Y(ends_.y1 + 0.5), map.X(ends_.x2 + 0.5),
                map.Y(ends_.y2 + 0.5));
}
