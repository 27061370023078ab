/*
 * Keeps a flat list of defect pixels taken from a DefectMap and paints each one as a filled screen
 * rectangle in its class's colour. Show scans the class grid once, so a redraw walks only the
 * defects, not the whole image.
 */
#include "DefectOverlay.h"

#include <algorithm>
#include <new>

#include <FL/fl_draw.H>

#include "OverlayDraw.h"

// kNone and any value not listed fall through to green.
Fl_Color DefectOverlay::ColorOf(DefectClass c) {
    switch (c) {
    case DefectClass::kNoFlatResponse:
        return fl_rgb_color(255, 0, 255);
    case DefectClass::kDead:
        return fl_rgb_color(0, 0, 255);
    case DefectClass::kSaturated:
        return fl_rgb_color(255, 0, 0);
    case DefectClass::kOverResponding:
        return fl_rgb_color(255, 128, 0);
    case DefectClass::kUnderResponding:
        return fl_rgb_color(0, 255, 255);
    case DefectClass::kNone:
        break;
    }
    return fl_rgb_color(0, 255, 0);
}

// Entries are row-major, so index i lies at column i % width and row i / width; with width 4,
// index 9 is pixel (1, 2). The list is cleared first, so a map of width 0 or below leaves nothing
// shown.
void DefectOverlay::Show(const DefectMap& map) {
    defects_.clear();
    const int32_t width = map.Width();
    if (width <= 0)
        return;
    const std::vector<DefectClass>& classes = map.Classes();
    try {
        defects_.reserve(map.Defects());
        for (size_t i = 0; i < classes.size(); ++i)
            if (classes[i] != DefectClass::kNone)
                defects_.push_back(Defect{static_cast<int32_t>(i % static_cast<size_t>(width)),
                                          static_cast<int32_t>(i / static_cast<size_t>(width)),
                                          classes[i]});
    } catch (const std::bad_alloc&) {
        // Running out of memory leaves the overlay empty rather than holding a partial set of
        // defects.
        defects_.clear();
        defects_.shrink_to_fit();
    }
}

void DefectOverlay::Clear() {
    defects_.clear();
    // Unlike the clear in Show, this also hands the list's memory back.
    defects_.shrink_to_fit();
}

void DefectOverlay::DrawOverlay(const ImageToScreen& map) const {
    // With nothing of the picture kept on screen there is nothing to mark.
    if (map.keptW <= 0 || map.keptH <= 0)
        return;
    for (const Defect& d : defects_) {
        const int64_t x = map.X(int64_t{d.x});
        const int64_t y = map.Y(int64_t{d.y});
        // The size runs to the start of the next image pixel, with at least one screen pixel, so
        // defects stay visible when zoomed out.
        const int64_t w = std::max<int64_t>(1, map.X(int64_t{d.x} + 1) - x);
        const int64_t h = std::max<int64_t>(1, map.Y(int64_t{d.y} + 1) - y);
        // Rectangles lying wholly outside the clip are skipped before any colour is set.
        if (x + w <= map.clipX || y + h <= map.clipY || x >= map.clipX + map.clipW ||
            y >= map.clipY + map.clipH)
            continue;
        fl_color(ColorOf(d.c));
        FillClipped(map, x, y, w, h);
    }
}
