#pragma once

#include "SelectionTool.h"

// Draws a straight line between the middles of two image pixels: the one
// under the press and the one under the pointer. A press and release without
// a move clears it. Its ends are whole pixels, which is what a profile along
// it samples first and last: from pixel (2, 3) to pixel (6, 3) it samples
// the levels of pixels 2 to 6 of row 3.
class LineTool : public SelectionTool {
public:
    struct Ends {
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        bool operator==(const Ends& o) const {
            return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2;
        }
    };

private:
    Ends ends_;

    bool DragTo(int column, int row) override;

public:
    void DrawOverlay(const ImageToScreen& map) const override;

    bool drawn() const { return held(); }
    // The line's ends; meaningful while drawn().
    const Ends& ends() const { return ends_; }
    // Draws the line between `e` and reports the change.
    void ends(const Ends& e);
};
