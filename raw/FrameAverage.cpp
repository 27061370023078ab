/*
 * Keeps 32-bit sums per pixel over frames that all hold as many pixels as the first one, and turns
 * such sums into means rounded to the nearest level. Add checks the frame's rows through
 * FrameShape, then its size against the first frame, then the kMaxFrames cap, and only then
 * changes the sums. Mean hands the held sums to MeanOf, which other holders of sums call too, so
 * every mean rounds the same way.
 */
#include "FrameAverage.h"

#include <new>

#include "FrameShape.h"

namespace {

// " (4 x 1504)" for a store of whole rows, "" otherwise.
std::string Rows(size_t pixels) {
    // A store that is not whole rows gets no shape after its count, so the message gives only the
    // pixel count.
    if (pixels % FrameShape::kHeight != 0)
        return std::string();
    return " (" + std::to_string(pixels / FrameShape::kHeight) + " x " +
           std::to_string(FrameShape::kHeight) + ")";
}

} // namespace

bool FrameAverage::Add(const std::vector<uint16_t>& frame, std::string& reason) {
    int32_t width = 0;
    if (!FrameShape::WidthOf(frame, width, reason))
        return false;
    if (frames_ > 0 && frame.size() != sums_.size()) {
        reason = "the frame has " + std::to_string(frame.size()) + " pixels" + Rows(frame.size()) +
                 ", the first " + std::to_string(sums_.size()) + Rows(sums_.size());
        return false;
    }
    if (frames_ == kMaxFrames) {
        reason = "the mean holds " + std::to_string(kMaxFrames) + " frames, the most it takes";
        return false;
    }
    // The first frame is copied into a fresh vector and swapped in, so a failed allocation leaves
    // the average empty, as it was.
    if (frames_ == 0) {
        try {
            std::vector<uint32_t> sums(frame.begin(), frame.end());
            sums_.swap(sums);
        } catch (const std::bad_alloc&) {
            reason = "out of memory";
            return false;
        }
    } else {
        // Nothing here can fail: the sizes are already equal, and the cap of kMaxFrames keeps each
        // sum within 32 bits.
        for (size_t i = 0; i < frame.size(); ++i)
            sums_[i] += frame[i];
    }
    ++frames_;
    return true;
}

// floor(sum / N + 1/2) = floor((2 sum + N) / 2N), in 64 bits: 2 (2^32 - 1)
// + 65537 fits with room to spare, and the mean never exceeds 65535.
bool FrameAverage::Mean(std::vector<uint16_t>& out) const {
    return MeanOf(sums_, frames_, out);
}

bool FrameAverage::MeanOf(const std::vector<uint32_t>& sums, uint32_t frames,
                          std::vector<uint16_t>& out) {
    // Returning here also keeps the division below from dividing by zero.
    if (frames == 0)
        return false;
    try {
        std::vector<uint16_t> mean(sums.size());
        const uint64_t n = frames;
        for (size_t i = 0; i < sums.size(); ++i)
            mean[i] = static_cast<uint16_t>((2 * static_cast<uint64_t>(sums[i]) + n) / (2 * n));
        out.swap(mean);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
