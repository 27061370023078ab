/*
 * Keeps per-pixel 32-bit level sums and a frame count for frames of one width; means are sums over
 * the count, and files enter through LoadWhole, whose reader then feeds Add.
 */
#include "CalibrationReference.h"

#include <new>

#include "DentalRAWReader.h"
#include "FrameAverage.h"
#include "FrameShape.h"
#include "ImageFacts.h"

bool CalibrationReference::Add(const std::vector<uint16_t>& frame, std::string& reason) {
    int32_t width = 0;
    if (!FrameShape::WidthOf(frame, width, reason))
        return false;
    // The first frame fixes the width; later frames must match it.
    if (frames_ > 0 && width != width_) {
        reason = FrameShape::WidthMismatch(width, "reference", width_);
        return false;
    }
    // Checked before any change, so a refused frame leaves the sums as they were.
    if (frames_ == kMaxFrames) {
        reason = "the reference holds " + std::to_string(kMaxFrames) + " frames, the most it takes";
        return false;
    }
    const size_t n = static_cast<size_t>(width) * FrameShape::kHeight;
    if (frames_ == 0) {
        try {
            // Built aside and swapped in, so a failed allocation leaves sums_ untouched.
            std::vector<uint32_t> sums(frame.begin(), frame.begin() + n);
            sums_.swap(sums);
        } catch (const std::bad_alloc&) {
            reason = "out of memory";
            return false;
        }
        width_ = width;
    } else {
        // kMaxFrames keeps each 32-bit sum from overflowing.
        for (size_t i = 0; i < n; ++i)
            sums_[i] += frame[i];
    }
    ++frames_;
    return true;
}

void CalibrationReference::Clear() {
    // Swapping with an empty vector frees the storage, which clear() would keep.
    std::vector<uint32_t>().swap(sums_);
    frames_ = 0;
    width_ = 0;
}

double CalibrationReference::MeanAt(int32_t x, int32_t y) const {
    // Unrounded: sums 15 over 2 frames give 7.5.
    return static_cast<double>(sums_[static_cast<size_t>(y) * width_ + x]) / frames_;
}

// Rounded as FrameAverage rounds: a reference saved and read back is the
// master frame --average writes from the same frames.
bool CalibrationReference::Mean(std::vector<uint16_t>& out) const {
    return FrameAverage::MeanOf(sums_, frames_, out);
}

bool CalibrationReference::LoadWhole(const std::string& path, DentalRAWReader& reader,
                                     std::string& reason) {
    reader.Load(path);
    if (!reader.LastFailure().empty()) {
        reason = reader.LastFailure();
        return false;
    }
    if (reader.MissingPixels() > 0) {
        reason = ImageFacts::EndedEarlyText(reader.MissingPixels());
        return false;
    }
    return true;
}

bool CalibrationReference::AddFile(const std::string& path, DentalRAWReader& reader,
                                   std::string& reason) {
    // Add runs only after a whole load.
    return LoadWhole(path, reader, reason) && Add(reader.Pixels(), reason);
}
