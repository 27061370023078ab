#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "DefectMap.h"
#include "ImageFacts.h"

class Calibration;

// --defects: the defect map of one file (corrected first when references
// are held), every defect pixel as a CSV row, and a summary record.
namespace DefectsCommand {

// The CSV header, "x,y,level,reference,class,cluster"; a row has the
// pixel's column and row, its level, the median of its window, its class
// (ClassName) and its cluster, 1 + the index in the map's clusters in the
// order of their first pixel.
extern const char kCsvHeader[];

// "no_flat_response", "dead", "saturated", "over_responding",
// "under_responding"; "" for DefectClass::kNone.
const char* ClassName(DefectClass c);

// Builds the map of `input` with `options` (its medians on every core),
// writes its rows to `output` whole (AtomicFile) and the summary record
// (with its CSV header) to `out`: path, the defect pixels, one count per
// class, clusters, largest_cluster, bad_rows, bad_columns, then the
// correction's fields. False, with `error` naming the file and the output
// as it was, when the input does not load whole or does not fit the
// references, when `output` cannot be written, or when memory runs out. An
// existing `output` is replaced only when it is empty or an earlier defect
// list (its first line is the header, ended by LF or CRLF), never when it
// is the input or a --dark or --flat frame of `calibration`.
bool Run(const std::string& input, const std::string& output, const DefectMapOptions& options,
         const Calibration& calibration, ImageFacts::Format format, std::FILE* out,
         std::string& error);
// The same of several files: with more than one, every row of OUT starts
// with a path column ("path,x,y,level,reference,class,cluster") and `out`
// has one summary record per file under one header. All or nothing: a file
// that fails leaves the output as it was and writes no record.
bool Run(const std::vector<std::string>& inputs, const std::string& output,
         const DefectMapOptions& options, const Calibration& calibration, ImageFacts::Format format,
         std::FILE* out, std::string& error);

} // namespace DefectsCommand
