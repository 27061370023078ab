#pragma once

#include "ImageRegion.h"
#include "SelectionTool.h"

// Draws a rectangle selection of whole image pixels: the pixel under the
// press and the one under the pointer are opposite corners, so a drag from
// pixel (10, 20) to pixel (12, 21) selects 10,20 3x2. A press and release
// without a move clears the selection. The outline is drawn on the outermost
// screen pixels of the selected image pixels, so at zoom 3 it is one screen
// pixel wide inside the selection's edge; of a selection partly off the
// picture, round the part on it.
class RegionTool : public SelectionTool {
    ImageRegion region_;

    bool DragTo(int column, int row) override;

public:
    void DrawOverlay(const ImageToScreen& map) const override;

    bool selected() const { return held(); }
    // The selection; meaningful while selected().
    const ImageRegion& region() const { return region_; }
    // Selects `r` as it is, inside the image or not, and reports the change.
    void region(const ImageRegion& r);
};
