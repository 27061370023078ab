#pragma once

#include <string>

#include "DisplayWindow.h"

class Calibration;
class DifferenceFrame;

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

// What a picture is made of beyond its kind: the references, a display
// window and a colour table, and the frame subtracted.
struct Rendering {
    Picture picture = Picture::kFullRange;
    const Calibration* calibration = nullptr;
    // --window LO,HI (windowGiven) or --auto: the 8-bit picture through that
    // display window (for kFullRange only), in grey unless `table` names a
    // colour table (ColourTable::Named), which makes an RGB picture; a table
    // alone takes the window 0 .. the frame's maximum.
    bool windowGiven = false;
    DisplayWindow window;
    bool autoWindow = false;
    std::string table;
    // A - B in place of the frame: kLevels writes A - B + 32768 held to
    // 0 .. 65535 (FrameDifference::kLevelOffset); the 8-bit picture renders
    // the difference through the window (by default -M .. M, M the largest
    // difference's size) and the table (by default "diverging").
    const DifferenceFrame* difference = nullptr;
};
// The same for `rendering`; also false when the table is unknown or FILE's
// size differs from the difference frame's.
bool Run(const std::string& input, const std::string& output, const Rendering& rendering,
         std::string& error);

} // namespace ImageExport
