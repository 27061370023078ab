#pragma once

#include "PointerTool.h"

// Drags the picture with the pointer: the image pixel under the pointer at
// the press stays under it, as far as the picture's edges allow.
class PanTool : public PointerTool {
    int startX_ = 0; // pointer at the press, window coordinates
    int startY_ = 0;
    int offsetX_ = 0; // the picture's scroll position at the press
    int offsetY_ = 0;

public:
    bool Press(Fl_ImageViewer& viewer, int x, int y) override;
    void Drag(Fl_ImageViewer& viewer, int x, int y) override;
    void Release(Fl_ImageViewer& viewer, int x, int y) override;
    int Cursor() const override;
};
