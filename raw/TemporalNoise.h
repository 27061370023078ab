#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Temporal noise from two frames A and B of the same exposure, over their
// width x 1504 images (see FrameShape) or a rectangle of them: the fixed
// pattern is the same in both, so it cancels in A - B, and what is left is
// the noise of two frames, sqrt(2) times that of one.
class TemporalNoise {
public:
    struct Result {
        // The rectangle measured, after clipping to the image.
        int32_t x = 0;
        int32_t y = 0;
        int32_t w = 0;
        int32_t h = 0;
        uint32_t n = 0;            // pixels measured, w * h
        double mean = 0;           // (mean(A) + mean(B)) / 2
        double meanDifference = 0; // mean(A - B)
        // SD(A - B) / sqrt(2), the SD with n - 1: none for one pixel, where
        // n - 1 is 0 (ImageJ's 0 there would read as a noiseless sensor).
        std::optional<double> sigmaTemporal;
    };

    // Over the whole image. False, with `reason` set and `out` untouched,
    // when FrameShape refuses a frame or their widths differ.
    static bool Measure(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b, Result& out,
                        std::string& reason);
    // Over the rectangle from column x, row y, w wide and h high, clipped to
    // the image. Also false when w or h is below 1 or nothing of the
    // rectangle lies inside the image.
    static bool Measure(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b, int32_t x,
                        int32_t y, int32_t w, int32_t h, Result& out, std::string& reason);
};
