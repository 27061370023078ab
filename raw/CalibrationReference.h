#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DentalRAWReader;

// A dark (offset) or flat (gain) reference: the per-pixel mean of one or more
// frames of one width (see FrameShape for how a pixel store is read).
class CalibrationReference {
public:
    // 65537 frames at level 65535 sum to 2^32 - 1, the most a pixel's 32-bit
    // sum holds.
    static constexpr uint32_t kMaxFrames = 65537;

    // Adds `frame` to the mean. False, with `reason` set and the reference
    // unchanged, when FrameShape refuses the frame, when its width differs from
    // the frames added before, when kMaxFrames are held already, or when
    // memory runs out ("out of memory").
    bool Add(const std::vector<uint16_t>& frame, std::string& reason);
    // Loads the file at `path` into `reader` (the caller's, reused from file
    // to file) and adds its frame. False, with `reason` set and the reference
    // unchanged, when the file does not load whole (see LoadWhole) or Add
    // refuses the frame.
    bool AddFile(const std::string& path, DentalRAWReader& reader, std::string& reason);
    // Loads the file at `path` into `reader`; false, with `reason` the
    // reader's failure, also for a file that ended before its size, whose
    // zero-filled pixels would pass for dead ones.
    static bool LoadWhole(const std::string& path, DentalRAWReader& reader, std::string& reason);
    // No frames, no width.
    void Clear();

    uint32_t FrameCount() const { return frames_; }
    // 0 until a frame is added.
    int32_t Width() const { return width_; }
    // The level sums of the width x 1504 pixels, row-major: the mean of a
    // pixel is its sum / FrameCount(). Empty until a frame is added.
    const std::vector<uint32_t>& Sums() const { return sums_; }
    // The mean of pixel (x, y), which must lie inside the image of a
    // reference with frames.
    double MeanAt(int32_t x, int32_t y) const;
    // Every pixel's mean rounded to the nearest level, halves up, as a frame
    // of Width() x 1504 (a master frame, as FrameAverage makes it): sums 15
    // over 2 frames give 8. False, `out` untouched, without frames or when
    // memory runs out.
    bool Mean(std::vector<uint16_t>& out) const;

private:
    std::vector<uint32_t> sums_;
    uint32_t frames_ = 0;
    int32_t width_ = 0;
};
