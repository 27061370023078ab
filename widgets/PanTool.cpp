/*
 * Pans by scrolling the viewer to the scroll position recorded at the press, minus the pointer's
 * travel since then.
 */
#include "PanTool.h"

#include <FL/Enumerations.H>

#include "Fl_ImageViewer.h"

bool PanTool::Press(Fl_ImageViewer& viewer, int x, int y) {
    if (!viewer.pictureoffset(offsetX_, offsetY_))
        return false;
    startX_ = x;
    startY_ = y;
    return true;
}

void PanTool::Drag(Fl_ImageViewer& viewer, int x, int y) {
    // Moving the pointer right lowers the scroll, so the picture follows the pointer.
    viewer.scrollpicture(offsetX_ - (x - startX_), offsetY_ - (y - startY_));
}

void PanTool::Release(Fl_ImageViewer& /*viewer*/, int /*x*/, int /*y*/) {}

int PanTool::Cursor() const {
    return FL_CURSOR_MOVE;
}
