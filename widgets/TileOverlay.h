#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <FL/Enumerations.H>

#include "ImageOverlay.h"

// Square tiles outlined over the picture, one screen pixel wide on the
// tile's own edge pixels, each with its label in the middle where that fits
// inside the outline: a 64-pixel tile at 0.25 is 16 screen pixels wide,
// too narrow for "20000.3", so only its outline shows.
class TileOverlay : public ImageOverlay {
public:
    struct Tile {
        int32_t x = 0; // the tile's top-left pixel in the image
        int32_t y = 0;
        std::string label;
    };

    // Pure green: no grey of the picture, nor the selection's yellow or a
    // defect class's colour.
    static Fl_Color Color();
    // The labels' font size, in pixels.
    static constexpr int kLabelSize = 10;

    // Tiles of `side` x `side` pixels; replaces those held.
    void Show(std::vector<Tile> tiles, int32_t side);
    void Clear();
    bool Empty() const { return tiles_.empty(); }

    void DrawOverlay(const ImageToScreen& map) const override;

private:
    std::vector<Tile> tiles_;
    int32_t side_ = 0;
};
