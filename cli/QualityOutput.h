#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ImageFacts.h"

class Calibration;
class DentalRAWReader;
struct CorrectedFrame;

// What the image-quality commands (--mtf, --nps, --dqe) share: the rule for
// replacing their CSV, the loading of a frame, and the fields of a record.
namespace QualityOutput {

// True when `output` may be replaced by a table whose first line is
// `header` (with its line feed): when it does not exist or is not a regular
// file (the write reports that), is empty, or begins with that header, and
// is none of `inputs`. False with `reason` ("it is the FILE being measured",
// "it is not a ... table") otherwise.
bool MayReplace(const std::vector<std::string>& inputs, const std::string& output,
                const std::string& header, std::string& reason);

// Loads `path` through the references into `reader` (see Calibration::Load).
// False, with `error` naming the file, when it does not load whole, does not
// fit the references or holds no whole row.
bool Load(const std::string& path, const Calibration& calibration, DentalRAWReader& reader,
          CorrectedFrame& frame, std::string& error);

// A number field written in full (MeasurementRow::Figure); absent for none.
ImageFacts::Field Number(const char* name, std::optional<double> value);
ImageFacts::Field Whole(const char* name, int64_t value);
ImageFacts::Field Text(const char* name, const std::string& text);

// One CSV cell: the figure in full, or nothing.
std::string Cell(std::optional<double> value);

} // namespace QualityOutput
