#include "ImageRegion.h"

#include <algorithm>

// The far edges are worked out in 64 bits: x + width overflows 32 bits for a
// region such as x = 2^31 - 10, width 100.
bool ImageRegion::ClipTo(int32_t imageWidth, int32_t imageHeight, ImageRegion& clipped) const {
    if (width <= 0 || height <= 0 || imageWidth <= 0 || imageHeight <= 0)
        return false;
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(int64_t{x} + width, imageWidth);
    const int64_t bottom = std::min<int64_t>(int64_t{y} + height, imageHeight);
    if (left >= right || top >= bottom)
        return false;
    clipped.x = static_cast<int32_t>(left);
    clipped.y = static_cast<int32_t>(top);
    clipped.width = static_cast<int32_t>(right - left);
    clipped.height = static_cast<int32_t>(bottom - top);
    return true;
}

bool ImageRegion::operator==(const ImageRegion& other) const {
    return x == other.x && y == other.y && width == other.width && height == other.height;
}
