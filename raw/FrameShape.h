#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The image a pixel store holds, as the calibration and defect code sees it:
// 1504 rows of width = size / 1504 levels, row-major, top row first. Pixels
// past the last whole row (a size that is no multiple of 1504) lie outside
// the image and are not used.
class FrameShape {
public:
    static constexpr int32_t kHeight = 1504;

    // The width of `frame`. False, with `reason` set and `width` untouched,
    // when the frame has no whole row or its image has more pixels than a
    // 32-bit int counts.
    static bool WidthOf(const std::vector<uint16_t>& frame, int32_t& width, std::string& reason);
    // "the frame is 5 pixels wide, the reference 4", for two frames that
    // cannot be combined.
    static std::string WidthMismatch(int32_t width, const char* other, int32_t otherWidth);
};
