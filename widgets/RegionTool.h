#pragma once

#include "ImageRegion.h"
#include "PointerTool.h"

// Draws a rectangle selection of whole image pixels: the pixel under the
// press and the one under the pointer are opposite corners, so a drag from
// pixel (10, 20) to pixel (12, 21) selects 10,20 3x2. A press and release
// without a move clears the selection. The outline is drawn on the outermost
// screen pixels of the selected image pixels, so at zoom 3 it is one screen
// pixel wide inside the selection's edge.
class RegionTool : public PointerTool {
    bool selected_ = false;
    ImageRegion region_;
    int anchorColumn_ = 0; // the image pixel under the press
    int anchorRow_ = 0;
    int pressX_ = 0; // the press, window coordinates
    int pressY_ = 0;
    bool moved_ = false;
    void (*changed_)(void*) = nullptr;
    void* changedData_ = nullptr;

    void Changed();

public:
    bool Press(Fl_ImageViewer& viewer, int x, int y) override;
    void Drag(Fl_ImageViewer& viewer, int x, int y) override;
    void Release(Fl_ImageViewer& viewer, int x, int y) override;
    int Cursor() const override;
    void DrawOverlay(const ImageToScreen& map) const override;

    bool selected() const { return selected_; }
    // The selection; meaningful while selected().
    const ImageRegion& region() const { return region_; }
    // Selects `r` (as it is; the caller clips it) and reports the change.
    void region(const ImageRegion& r);
    // Drops the selection; `report` false leaves the change unreported.
    void clear(bool report = true);
    // Runs `fn(data)` after every change a drag, region() or clear() makes.
    void onchange(void (*fn)(void*), void* data) {
        changed_ = fn;
        changedData_ = data;
    }
};
