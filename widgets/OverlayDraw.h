#pragma once

#include <cstdint>

#include <FL/Enumerations.H>

#include "ImageToScreen.h"

// What the selection tools draw in: pure yellow, which no grey level of the
// picture can be.
inline constexpr Fl_Color kSelectionColor = FL_YELLOW;

// Fills the window rectangle (x, y, w, h), given in 64-bit window
// coordinates, where it meets the visible picture of `map`, in the current
// colour.
void FillClipped(const ImageToScreen& map, int64_t x, int64_t y, int64_t w, int64_t h);

// Draws the segment between two window points where it crosses the visible
// picture of `map`, in the current colour; ends far outside X's 16-bit
// range are cut to it first.
void LineClipped(const ImageToScreen& map, double x1, double y1, double x2, double y2);
