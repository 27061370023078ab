#pragma once

#include <string>

#include "CommandLineOptions.h"

class Calibration;
class DifferenceFrame;

// A level profile of one RAW file written as CSV: a header line
// "index,value", then one line per sample, the index from 0 and the value
// as MeasurementRow::Figure writes it (it reads back to the same double).
// For `columns` the index counts the columns of the region clipped to the
// image from its left edge, for `rows` its rows from its top edge, as
// ImageJ's Plot Profile of a rectangle numbers them: --region 100,200,50,40
// gives index 0 for column (or row) 100 (200). For a line it counts the
// samples from the first end.
namespace ProfileExport {

// Writes the profile `options` asks for (of options.files[0], the region or
// the whole image, to options.output). False with `error` set, naming the
// file, when the input does not load, ends before its size, holds no whole
// row, when the region shares no pixel with it, when the line is longer than
// the image's diagonal (Profiles::LongestLine), or when the CSV cannot be
// written; the output file is then as it was. An existing output is replaced
// only when it is an earlier profile (its first line is "index,value", ended
// by LF or CRLF) or empty, and never when it is the input itself or one of
// the --dark and --flat frames.
bool Run(const CommandLineOptions& options, std::string& error);
// The same of FILE corrected by `calibration` (none when null), and of
// A - B (FrameDifference's profiles) when `difference` is given; also false
// when FILE's width differs from the references' or its size from B's.
bool Run(const CommandLineOptions& options, const Calibration* calibration,
         const DifferenceFrame* difference, std::string& error);

} // namespace ProfileExport
