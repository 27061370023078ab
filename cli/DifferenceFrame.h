#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FrameDifference.h"
#include "ImageFacts.h"
#include "PixelSpan.h"

class Calibration;
class DentalRAWReader;

// --difference B: the frame taken from every FILE (A - B), read once and
// corrected by the references first when they are held, as every FILE is.
class DifferenceFrame {
public:
    DifferenceFrame();
    ~DifferenceFrame();

    // Reads B. False, with `error` naming the file, when it does not load
    // whole, does not fit the references, or holds no whole row.
    bool Load(const std::string& path, const Calibration& calibration, std::string& error);

    const std::string& Path() const { return path_; }
    // B's whole rows; empty before a Load succeeds.
    PixelSpan Span() const;

    // The fields a record ends with: difference_n, difference_mean,
    // difference_sd, difference_min, difference_max, of A - B over the
    // pixels the record measures (its region, else the whole rows); absent
    // for an empty result.
    static std::vector<ImageFacts::Field> Fields(const FrameDifference::Statistics* statistics);

private:
    std::unique_ptr<DentalRAWReader> reader_;
    std::string path_;
};
