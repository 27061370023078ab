#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What is wrong with a pixel. A pixel gets the first class that applies, in
// this order: saturated first, judged on the levels the sensor gave, whatever
// a correction made of them; then the correction's verdict, since a pixel left
// without gain is not comparable with its corrected neighbours; then dead,
// over- and under-responding, judged on the (corrected) frame.
enum class DefectClass : uint8_t {
    kNone = 0,
    kNoFlatResponse,  // F - D <= 0: the flat-field correction gave it no gain
    kDead,            // level 0
    kSaturated,       // level as read >= the sensor maximum
    kOverResponding,  // level > overFactor * reference (or above it by more than the deviation)
    kUnderResponding, // level < underFactor * reference (or below it by more than the deviation)
};
constexpr size_t kDefectClasses = 6;

struct DefectMapOptions {
    // k: the reference of a pixel is the median of the k x k window centred
    // on it (WindowedMedian); odd, 3 .. 255.
    int32_t window = 21;
    double overFactor = 1.3;  // positive
    double underFactor = 0.6; // positive
    // For dark frames, where the reference is near 0 and any factor of it is
    // too: when given (>= 0), |level - reference| > deviation decides over-
    // and under-responding instead of the two factors.
    std::optional<double> deviation;
    // The sensor maximum, e.g. 4095 or 16383 for 12- or 14-bit sensors; at least 1.
    uint16_t maxLevel = 65535;
    // A row (column) is bad when more than this fraction of its pixels are
    // defects; 0 .. 1.
    double badLineFraction = 0.5;
    // The medians are computed on this many threads (at least 1); the map
    // does not depend on the count.
    int32_t threads = 1;
};

// An 8-connected group of defect pixels, of any class: pixels that touch at
// an edge or a corner.
struct DefectCluster {
    uint32_t size = 0;
    // The bounding box, inclusive, in image columns and rows.
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// The defect map of one frame: every pixel's class against the median of
// the window around it, the counts per class, the clusters, the bad rows and
// columns, and the saturation counts.
class DefectMap {
public:
    // True when the options can be used; else false with `reason` set.
    static bool ValidOptions(const DefectMapOptions& options, std::string& reason);

    // Builds the map of the width x 1504 image of `frame` (see FrameShape).
    // When `frame` is a correction, `raw` is the frame as read (at least the
    // image's pixels, in the same layout), on which saturation is judged: a
    // pixel stuck at 4095 in the dark, the flat and the frame corrects to
    // R - D = 0 but is saturated, not dead, and a gain that lifts a corrected
    // level above the maximum makes no pixel saturated. Empty `raw`: `frame`
    // is as read. `noFlatResponse` lists the pixels the correction left
    // without gain (FlatFieldCorrection::NoFlatResponse(): indices
    // y * width + x), empty for none. False, with `reason` set and the map as
    // it was, when the options are not valid, when FrameShape refuses the
    // frame, when `raw` is shorter than the image, when an index lies outside
    // the image, or when memory runs out ("out of memory").
    bool Build(const std::vector<uint16_t>& frame, const std::vector<uint16_t>& raw,
               const DefectMapOptions& options, const std::vector<uint32_t>& noFlatResponse,
               std::string& reason);
    bool Build(const std::vector<uint16_t>& frame, const DefectMapOptions& options,
               const std::vector<uint32_t>& noFlatResponse, std::string& reason);
    bool Build(const std::vector<uint16_t>& frame, const DefectMapOptions& options,
               std::string& reason);

    // 0 until a map is built.
    int32_t Width() const { return width_; }
    // The class of every pixel, row-major.
    const std::vector<DefectClass>& Classes() const { return classes_; }
    uint32_t Count(DefectClass c) const { return counts_[static_cast<size_t>(c)]; }
    // The pixels of every class but kNone.
    uint32_t Defects() const;
    // In the order of their first pixel, row by row from the top-left.
    const std::vector<DefectCluster>& Clusters() const { return clusters_; }
    // Every pixel's cluster, row-major: 1 + its index in Clusters(), 0 for a
    // pixel that is no defect. Made on each call (4 bytes per pixel); false,
    // `out` untouched, when memory runs out.
    bool ClusterNumbers(std::vector<uint32_t>& out) const;
    // The defect pixels (indices y * width + x) in raster order, the order in
    // which they come in Classes(), and the cluster number of each: 8 bytes
    // per defect, kept with the map, where ClusterNumbers() takes 4 per pixel
    // (12 MB of fresh memory for a 2000 x 1504 frame).
    const std::vector<uint32_t>& DefectPixels() const { return defectPixels_; }
    const std::vector<uint32_t>& DefectNumbers() const { return defectNumbers_; }
    // The reference (window median) of each defect pixel, in the same order.
    // Only the defects' are kept: a frame of them would be 6 MB of fresh
    // memory for 2000 x 1504, read at a few percent of its pixels.
    const std::vector<uint16_t>& DefectReferences() const { return defectReferences_; }
    // A copy of DefectNumbers(); false, `out` untouched, when memory runs out.
    bool DefectClusterNumbers(std::vector<uint32_t>& out) const;
    // Ascending.
    const std::vector<int32_t>& BadRows() const { return badRows_; }
    const std::vector<int32_t>& BadColumns() const { return badColumns_; }
    // Pixels at or above the sensor maximum as read (in `raw` when given),
    // and at 0 in the frame, whatever their class.
    uint32_t AtOrAboveMax() const { return atOrAboveMax_; }
    uint32_t AtZero() const { return atZero_; }

private:
    std::vector<DefectClass> classes_;
    std::array<uint32_t, kDefectClasses> counts_{};
    std::vector<DefectCluster> clusters_;
    std::vector<uint32_t> defectPixels_;
    std::vector<uint32_t> defectNumbers_;
    std::vector<uint16_t> defectReferences_;
    std::vector<int32_t> badRows_;
    std::vector<int32_t> badColumns_;
    uint32_t atOrAboveMax_ = 0;
    uint32_t atZero_ = 0;
    int32_t width_ = 0;
};
