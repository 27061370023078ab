/*
 * Derives a frame's width by dividing its pixel count by the fixed row count, refusing a store
 * with no whole row or too many pixels, and words the message for two frames of different widths.
 */
#include "FrameShape.h"

#include <limits>

bool FrameShape::WidthOf(const std::vector<uint16_t>& frame, int32_t& width, std::string& reason) {
    const size_t columns = frame.size() / kHeight;
    if (columns == 0) {
        reason = "the frame has no whole row of pixels (a frame has 1504 rows)";
        return false;
    }
    // Dividing instead of multiplying checks that columns times 1504 fits an int32 without
    // overflowing.
    if (columns > static_cast<size_t>(std::numeric_limits<int32_t>::max()) / kHeight) {
        reason = "the frame is too large: more than 2147483647 pixels";
        return false;
    }
    width = static_cast<int32_t>(columns);
    return true;
}

std::string FrameShape::WidthMismatch(int32_t width, const char* other, int32_t otherWidth) {
    return "the frame is " + std::to_string(width) + " pixels wide, the " + other + " " +
           std::to_string(otherWidth);
}
