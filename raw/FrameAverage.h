#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A master frame: the per-pixel mean of frames of one size, kept as a frame
// of its own (a RAW of the same size), so that ten darks are read once and
// the mean then serves every later correction.
class FrameAverage {
public:
    // 65537 frames at level 65535 sum to 2^32 - 1, the most a pixel's 32-bit
    // sum holds.
    static constexpr uint32_t kMaxFrames = 65537;

    // Adds `frame` (a whole pixel store, trailing pixels included) to the
    // mean. False, with `reason` set and the mean unchanged, when the frame
    // has no whole row, when it holds another number of pixels than the
    // first frame ("the frame has 6016 pixels (4 x 1504), the first 7520
    // (5 x 1504)"), when kMaxFrames are held already, or when memory runs
    // out ("out of memory").
    bool Add(const std::vector<uint16_t>& frame, std::string& reason);
    uint32_t FrameCount() const { return frames_; }

    // The mean of each pixel, rounded to the nearest level with halves up:
    // frames of 7 and 8 give 8, of 7, 8 and 8 give 8 (7.67). False, `out`
    // untouched, before the first frame or when memory runs out.
    bool Mean(std::vector<uint16_t>& out) const;
    // The same of per-pixel sums of `frames` frames (at least 1), for other
    // holders of such sums, so that every mean the program writes rounds
    // alike.
    static bool MeanOf(const std::vector<uint32_t>& sums, uint32_t frames,
                       std::vector<uint16_t>& out);

private:
    std::vector<uint32_t> sums_;
    uint32_t frames_ = 0;
};
