#include "SelectionTool.h"

#include <FL/Enumerations.H>

#include "Fl_ImageViewer.h"

bool SelectionTool::Press(Fl_ImageViewer& viewer, int x, int y) {
    if (!viewer.imagepixel(x, y, anchorColumn_, anchorRow_))
        return false;
    pressX_ = x;
    pressY_ = y;
    moved_ = false;
    return true;
}

// The toolkit sends a drag for the press point itself; only a move away from
// it starts the selection, so that a click clears it instead.
void SelectionTool::Drag(Fl_ImageViewer& viewer, int x, int y) {
    if (x == pressX_ && y == pressY_ && !moved_)
        return;
    int column = 0, row = 0;
    if (!viewer.nearestpixel(x, y, column, row))
        return;
    moved_ = true;
    if (DragTo(column, row))
        viewer.redraw();
}

void SelectionTool::Release(Fl_ImageViewer& viewer, int /*x*/, int /*y*/) {
    if (moved_)
        return;
    clear();
    viewer.redraw();
}

int SelectionTool::Cursor() const {
    return FL_CURSOR_CROSS;
}

void SelectionTool::Hold() {
    held_ = true;
    if (changed_ != nullptr)
        changed_(changedData_);
}

void SelectionTool::clear(bool report) {
    if (!held_)
        return;
    held_ = false;
    if (report && changed_ != nullptr)
        changed_(changedData_);
}
