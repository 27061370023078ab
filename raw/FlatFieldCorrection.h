#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CalibrationReference;

// A corrected frame: its pixels in the layout of the reader's store (width x
// 1504 levels, row-major, top row first), so that it can be shown, measured
// and written as any loaded image is.
struct CorrectedFrame {
    std::vector<uint16_t> pixels;
    int32_t width = 0;
    uint32_t clampedLow = 0;  // pixels whose rounded value was below 0, stored as 0
    uint32_t clampedHigh = 0; // pixels whose rounded value was above 65535, stored as 65535
    // Pixels at 65535 as read: the sensor saturated there, whatever level the
    // correction gives them (a dark of 300 takes such a pixel to 65235).
    uint32_t saturatedAsRead = 0;
};

// Flat-field correction, C = (R - D) * m / (F - D): R the raw frame, D the
// dark reference, F the flat reference and m the mean of F - D over the
// pixels where F - D > 0. A pixel where F - D <= 0 gets no gain (C = R - D)
// and is a defect of class "no flat response". Without a flat C = R - D,
// without a dark D = 0. Everything is computed in double; C is rounded to
// the nearest level, halves up, and clamped to 0 .. 65535.
class FlatFieldCorrection {
public:
    // Takes the references to correct with; one without frames is absent.
    // False, with `reason` set and the correction as it was, when both have
    // frames of different widths, or when memory runs out ("out of memory").
    bool Prepare(const CalibrationReference& dark, const CalibrationReference& flat,
                 std::string& reason);

    bool HasDark() const { return !dark_.empty(); }
    bool HasFlat() const { return !response_.empty(); }
    // The width of the references; 0 without either.
    int32_t Width() const { return width_; }
    // m; 0 without a flat, or when no pixel has F - D > 0.
    double FlatMean() const { return flatMean_; }
    // The pixels where F - D <= 0, as indices y * width + x in ascending
    // order; empty without a flat.
    const std::vector<uint32_t>& NoFlatResponse() const { return noResponse_; }

    // Corrects the width x 1504 image of `raw` (see FrameShape) into `out`.
    // False, with `reason` set and `out` untouched, when FrameShape refuses
    // the frame, when its width differs from the references', or when memory
    // runs out ("out of memory"). Without references any width is taken.
    // The store `out` holds is reused when it is large enough.
    bool Apply(const std::vector<uint16_t>& raw, CorrectedFrame& out, std::string& reason) const;

private:
    std::vector<double> dark_;     // D per pixel; empty without a dark
    std::vector<double> response_; // F - D per pixel; empty without a flat
    std::vector<uint32_t> noResponse_;
    double flatMean_ = 0;
    int32_t width_ = 0;
};
