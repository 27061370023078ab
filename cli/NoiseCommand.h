#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "ImageFacts.h"
#include "ImageRegion.h"

class Calibration;

// --noise: the temporal noise of two frames A and B of one exposure
// (TemporalNoise), corrected first when references are held.
namespace NoiseCommand {

// Writes one record with its CSV header to `out`: path_a, path_b, the
// rectangle measured (x, y, width, height: the whole image, or `region`
// clipped to it), n, mean, sigma_temporal (empty, null in JSON, for one
// pixel), mean_difference (the doubles in full, as MeasurementRow writes
// them), then the correction's fields, clamped_low and clamped_high the
// pixels of both frames added together. False, with `error` naming the file,
// when a frame does not load whole, does not fit the references or the
// other frame, when `region` misses the image, or when memory runs out.
bool Run(const std::string& a, const std::string& b, const std::optional<ImageRegion>& region,
         const Calibration& calibration, ImageFacts::Format format, std::FILE* out,
         std::string& error);

} // namespace NoiseCommand
