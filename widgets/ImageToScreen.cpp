/*
 * Cuts an image-pixel rectangle to the visible picture in 64-bit arithmetic, so far-off window
 * coordinates cannot overflow before the narrowing casts.
 */
#include "ImageToScreen.h"

#include <algorithm>

bool ImageToScreen::Clip(int64_t column, int64_t row, int64_t w, int64_t h, int& x, int& y, int& cw,
                         int& ch) const {
    const int64_t left = std::max<int64_t>(X(column), clipX);
    const int64_t top = std::max<int64_t>(Y(row), clipY);
    const int64_t right = std::min<int64_t>(X(column + w), static_cast<int64_t>(clipX) + clipW);
    const int64_t bottom = std::min<int64_t>(Y(row + h), static_cast<int64_t>(clipY) + clipH);
    // Zero width or height, or a rectangle wholly outside, returns here with the outputs
    // untouched.
    if (right <= left || bottom <= top)
        return false;
    x = static_cast<int>(left);
    y = static_cast<int>(top);
    cw = static_cast<int>(right - left);
    ch = static_cast<int>(bottom - top);
    return true;
}
