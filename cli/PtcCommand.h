#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ImageFacts.h"
#include "ImageRegion.h"
#include "PhotonTransfer.h"

// --ptc: the photon transfer of a sensor from pairs of frames, the first
// pair dark (PhotonTransfer).
namespace PtcCommand {

struct Options {
    std::string output;              // OUT: one row per pair
    std::vector<std::string> frames; // DARK_A DARK_B A1 B1 ...
    const ImageRegion* region = nullptr;
    uint16_t maxLevel = 65535;     // saturated at or above
    std::vector<double> exposures; // one per pair, or none
    ImageFacts::Format format = ImageFacts::Format::kCsv;
    int threads = 0; // pairs read at a time; below 1, one per core
};

enum class Outcome {
    kDone,
    kFailed, // a frame did not load or fit, no gain could be found, or OUT was not written
    kUsage,  // an odd number of frames, exposures not one per pair, OUT one of the frames
};

// The fields of the row of pair `index` (0 the dark pair), in order:
// pair, mean, variance, mean_minus_dark, variance_minus_dark,
// spatial_variance, mean_a, mean_b, n, saturated_pixels, exposure (absent
// without one), in_gain_fit (1 or 0; absent when unknown), path_a, path_b:
// the rows --report --records reads back.
std::vector<ImageFacts::Field> PairFields(size_t index, const std::string& pathA,
                                          const std::string& pathB,
                                          const PhotonTransfer::Pair& pair,
                                          const PhotonTransfer::Pair& dark, const double* exposure,
                                          std::optional<bool> inGainFit);

// The summary's fields: pairs, gain_dn_per_electron, read_noise_dn,
// read_noise_electrons, dsnu_dn, prnu_percent, full_well_electrons,
// dynamic_range_db, then linearity_error_percent,
// linearity_min_deviation_percent, linearity_max_deviation_percent,
// linearity_points (absent without exposures or with fewer than two pairs
// within 5 .. 95 % of the saturation), then saturation_pair, prnu_pair,
// gain_pairs. Figures absent where the result has none.
std::vector<ImageFacts::Field> SummaryFields(const PhotonTransfer::Result& result);

// Measures the pairs (on a few threads, each holding two frames), writes
// their rows to OUT whole (AtomicFile; CSV with a header, or JSON Lines
// with kJson), then the summary record to `out`. On anything but kDone,
// `error` says why, naming the file or pair, and OUT is left as it was.
Outcome Run(const Options& options, std::FILE* out, std::string& error);

} // namespace PtcCommand
