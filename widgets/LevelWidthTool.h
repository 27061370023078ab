#pragma once

#include <functional>

#include "PointerTool.h"

// Level and width by dragging, as medical viewers set contrast: the tool
// hands the pointer's offset from the press, in screen pixels (right and
// down positive), to whoever owns the display window, at every motion.
class LevelWidthTool : public PointerTool {
public:
    // `pressed` answers whether a drag may start (a picture to set the
    // window of); `moved` takes each offset from the press.
    using Pressed = std::function<bool()>;
    using Moved = std::function<void(int right, int down)>;
    LevelWidthTool(Pressed pressed, Moved moved);

    bool Press(Fl_ImageViewer& viewer, int x, int y) override;
    void Drag(Fl_ImageViewer& viewer, int x, int y) override;
    void Release(Fl_ImageViewer& viewer, int x, int y) override;
    int Cursor() const override;

private:
    Pressed pressed_;
    Moved moved_;
    int startX_ = 0; // the pointer at the press, window coordinates
    int startY_ = 0;
};
