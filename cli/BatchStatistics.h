#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "ImageFacts.h"
#include "ImageRegion.h"

class Calibration;
class DentalRAWReader;
class DifferenceFrame;
struct DefectMapOptions;

// The statistics of many files, one record each, in the order given, worked
// out on a few threads (OrderedPool): each holds one image at a time, so
// memory stays bounded however many files there are and whatever number of
// threads is asked for.
namespace BatchStatistics {

// What the records are of besides the files, each absent when null: the
// references every file is corrected by first, and the defect options that
// add the defect count and the clusters of each (its medians on one thread;
// the files run side by side).
struct Extras {
    const Calibration* calibration = nullptr;
    const DefectMapOptions* defects = nullptr;
    // Measured as well in every file, clipped to it; a region that misses a
    // file is that file's error.
    const ImageRegion* region = nullptr;
    // Several regions, in place of `region` when not empty: one record per
    // file and region, a file's records in the order of the regions.
    std::vector<ImageRegion> regions;
    // The sensor maximum: saturated_pixels counts the levels at or above it.
    uint16_t maxLevel = ImageFacts::kTopLevel;
    // Taken from every file (A - B): each record ends with the difference's
    // fields over the pixels it measures; a file of another size than B has
    // that as its error.
    const DifferenceFrame* difference = nullptr;
};

// The fields each record ends with for `extras`: dark_frames, flat_frames,
// clamped_low, clamped_high with a calibration, then defect_pixels and
// clusters with defect options, then the difference's fields.
std::vector<ImageFacts::Field> ExtraFields(const Extras& extras);

// Writes the header (CSV) and one record per file to `out`. Returns true
// when every file loaded whole and `out` took every byte; a file that does
// not load, or ends before its size, gives a record with its error and the
// others still run. `threads` below 1 means one per core; more than the
// cores are not started. With `region`, every record also measures that
// region, clipped to its file; a region that misses a file is that file's
// error, and Run returns false.
bool Run(const std::vector<std::string>& files, ImageFacts::Format format, int threads,
         std::FILE* out, const ImageRegion* region = nullptr);
bool Run(const std::vector<std::string>& files, ImageFacts::Format format, int threads,
         const Extras& extras, std::FILE* out);

// The record of one file, as Run writes it; `failed` tells whether it did
// not load whole or `region` (when given) missed it. Uses `reader`'s memory
// again and again, so a worker needs only one. Running out of memory is the
// record's error, not an exception.
std::string RecordOf(const std::string& path, ImageFacts::Format format, DentalRAWReader& reader,
                     bool& failed, const ImageRegion* region = nullptr);
std::string RecordOf(const std::string& path, ImageFacts::Format format, const Extras& extras,
                     DentalRAWReader& reader, bool& failed);

} // namespace BatchStatistics
