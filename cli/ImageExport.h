#pragma once

#include <string>

class Calibration;

// One RAW file written as a greyscale PNG at full resolution: the whole
// rows of the image (the pixels past the last whole row are left out, as on
// screen).
namespace ImageExport {

enum class Picture {
    kFullRange, // the 8-bit render of 0 .. MaxLevel
    kThreshold, // the 8-bit render through the detected threshold window
    kLevels,    // the 16-bit levels themselves
};

// False with `error` set, naming the file, when the input does not load,
// ends before its size, holds no whole row, has no threshold window
// (kThreshold) or the PNG cannot be written; the output file is then as it
// was. An existing output that is the input itself, is not a PNG, or is not
// a regular file is never replaced.
bool Run(const std::string& input, const std::string& output, Picture picture, std::string& error);
// The same of FILE corrected by `calibration` (none when null): kLevels
// writes the corrected levels, the renders render the corrected frame. Also
// false when FILE's width differs from the references'.
bool Run(const std::string& input, const std::string& output, Picture picture,
         const Calibration* calibration, std::string& error);

} // namespace ImageExport
