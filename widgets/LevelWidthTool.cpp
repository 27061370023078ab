#include "LevelWidthTool.h"

#include <utility>

#include <FL/Enumerations.H>

LevelWidthTool::LevelWidthTool(Pressed pressed, Moved moved)
    : pressed_(std::move(pressed)), moved_(std::move(moved)) {}

bool LevelWidthTool::Press(Fl_ImageViewer& /*viewer*/, int x, int y) {
    if (!pressed_ || !pressed_())
        return false;
    startX_ = x;
    startY_ = y;
    return true;
}

void LevelWidthTool::Drag(Fl_ImageViewer& /*viewer*/, int x, int y) {
    if (moved_)
        moved_(x - startX_, y - startY_);
}

// The last motion already set the window; a release where it was changes
// nothing.
void LevelWidthTool::Release(Fl_ImageViewer& viewer, int x, int y) {
    Drag(viewer, x, y);
}

int LevelWidthTool::Cursor() const {
    return FL_CURSOR_CROSS;
}
