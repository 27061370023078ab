/*
 * Holds tiles of one shared side and draws each as a one-pixel outline, with its label centred
 * where the label fits, all within the visible picture.
 */
#include "TileOverlay.h"

#include <utility>

#include <FL/fl_draw.H>

#include "OverlayDraw.h"

Fl_Color TileOverlay::Color() {
    return fl_rgb_color(0, 255, 0);
}

void TileOverlay::Show(std::vector<Tile> tiles, int32_t side) {
    tiles_ = std::move(tiles);
    side_ = side;
}

void TileOverlay::Clear() {
    tiles_.clear();
    // Asks the vector to release the memory of a large tile set.
    tiles_.shrink_to_fit();
    side_ = 0;
}

void TileOverlay::DrawOverlay(const ImageToScreen& map) const {
    if (map.keptW <= 0 || map.keptH <= 0 || side_ <= 0)
        return;
    fl_color(Color());
    fl_font(FL_HELVETICA, kLabelSize);
    const int textHeight = fl_height();
    // The clip keeps the labels inside the visible picture, since FillClipped cuts only the
    // outlines.
    fl_push_clip(map.clipX, map.clipY, map.clipW, map.clipH);
    for (const Tile& t : tiles_) {
        const int64_t left = map.X(int64_t{t.x});
        const int64_t top = map.Y(int64_t{t.y});
        const int64_t right = map.X(int64_t{t.x} + side_) - 1;
        const int64_t bottom = map.Y(int64_t{t.y} + side_) - 1;
        if (right < map.clipX || bottom < map.clipY || left >= map.clipX + map.clipW ||
            top >= map.clipY + map.clipH)
            continue;
        FillClipped(map, left, top, right - left + 1, 1);
        FillClipped(map, left, bottom, right - left + 1, 1);
        FillClipped(map, left, top, 1, bottom - top + 1);
        FillClipped(map, right, top, 1, bottom - top + 1);
        if (t.label.empty())
            continue;
        // Two clear pixels between the label and each edge of the outline.
        const int textWidth = static_cast<int>(fl_width(t.label.c_str()));
        // Leaves room for the outline and the clear margins: a label 10 pixels wide needs right -
        // left of at least 16.
        if (textWidth + 6 > right - left || textHeight + 6 > bottom - top)
            continue;
        // For an even width the centre rounds up: left 0 and right 9 give 5.
        const int64_t cx = (left + right + 1) / 2;
        const int64_t cy = (top + bottom + 1) / 2;
        // Centres far beyond the clip are skipped, which keeps the int casts below in range.
        if (cx < map.clipX - textWidth || cx > map.clipX + map.clipW + textWidth ||
            cy < map.clipY - textHeight || cy > map.clipY + map.clipH + textHeight)
            continue;
        // The baseline sits half a line below the centre, lifted by the descent, so the text
        // straddles the centre.
        fl_draw(t.label.c_str(), static_cast<int>(cx - textWidth / 2),
                static_cast<int>(cy + textHeight / 2 - fl_descent()));
    }
    fl_pop_clip();
}
