#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "RegionStatistics.h"
#include "ThresholdInfo.h"

class DefectMap;
class DentalRAWReader;
class RegionStatistics;

// What every front end tells about a loaded image: the statistics text, the
// threshold window, the list of counts and the record of one file for
// batches. The window and the command line both take their texts from here,
// so each format exists once.
class ImageFacts {
public:
    enum class Format { kCsv, kJson };

    int32_t pixels = 0;
    int32_t width = 0; // 0 for an image without pixels, whatever the reader last had
    int32_t height = 0;
    uint16_t min = 0;
    uint16_t mid = 0; // the midpoint of the level range, as the statistics show it
    uint16_t max = 0;
    ThresholdInfo window;         // window.time != 0: a threshold window is held
    uint32_t zeroPixels = 0;      // pixels at level 0
    uint32_t saturatedPixels = 0; // pixels at level 65535, which has no histogram bin
    int32_t missingPixels = 0;    // counted as 0: the file ended before its size
    // The statistics of the whole rows (width x 1504, the pixels the picture
    // shows): the mean and SD of the record. Empty without a whole row.
    RegionStatistics whole;

    // A field of a record a command adds: named, and a number, a text or
    // absent (empty in CSV, null in JSON).
    struct Field {
        enum Kind { kAbsent, kNumber, kText };
        std::string name;
        Kind kind = kAbsent;
        std::string text;
    };
    // Fields after the standard ones, in their order (a corrected frame's,
    // the defect map's); every record of a batch has the same names.
    std::vector<Field> extraFields;

    // The facts of what `reader` holds, with `threshold` as the window in
    // force (none when its time is 0).
    static ImageFacts Of(const DentalRAWReader& reader, const ThresholdInfo& threshold);

    // The statistics box: "Image not loaded. size = 0" without pixels, else
    // the pixel count, the dimensions and the levels, the threshold line
    // when a window is held, and a line saying so when the file ended early.
    std::string StatisticsText() const;
    // "the file ended N pixels before its size": the error of such a file in
    // a batch, and the last line of its statistics text.
    static std::string EndedEarlyText(int32_t missingPixels);

    // The CSV header row with every field name; "" for JSON Lines, which
    // names the fields in every record. The fields of a measured region
    // (region_x ... region_snr) follow the others when `withRegion` is set,
    // and the names of `extra` (a corrected frame's, the defect map's) last.
    static std::string RecordHeader(Format format, bool withRegion = false,
                                    const std::vector<Field>& extra = {});
    // The record of the file at `path` (as the user gave it), one line with
    // its line end: the threshold fields empty (null) without a window, the
    // error field empty (null), mean and sd empty without a whole row. Mean,
    // SD and SNR are written as MeasurementRow::Figure writes them. With
    // `region`, its fields follow: the region as clipped to the image and its
    // statistics, or, when it is empty, the region fields empty and its
    // failure in `error`. CSV keeps the path's bytes; JSON shows a byte that
    // is not UTF-8 as U+FFFD and adds "path_bytes", the name's bytes as an
    // array of numbers, after every other field of such a record.
    std::string Record(Format format, const std::string& path,
                       const RegionStatistics* region = nullptr) const;
    // The line the window shows for a region selection, three decimals:
    // "Region 100,200 1000x800: n=800000 mean=1144.847 SD=474.446
    // median=1168 min=0 max=3895 SNR=2.413" on one line, SNR "-" when the SD
    // is 0; an empty measurement gives "Region X,Y WxH: " and its failure.
    // Without spaces around "=" the widest, of a full 8000-column frame of
    // five-digit levels, is some 105 characters: the statistics box's width
    // in Courier 11.
    static std::string RegionText(const RegionStatistics& statistics);
    // The line for a straight line between the pixels (x1, y1) and (x2, y2)
    // and the levels there: "Line 10,20-13,24: length=5.000 start=1000
    // end=1200".
    static std::string LineText(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t level1,
                                uint16_t level2);

    // The line for a defect map: "Defects 2 dead 1 sat 10 over 1 under 0
    // no-flat; 5 clusters, largest 9", the largest counted in pixels (0
    // without a cluster). Some 68 characters for such counts, so that it
    // fits beside the statistics' first line in the window.
    static std::string DefectText(const DefectMap& map);
    // "Corrected: dark 4 frames, flat 1 frame, clamped 0 low, 12 high", the
    // reference that is absent as "flat none": the line of a frame shown
    // through the flat-field correction.
    static std::string CorrectionText(uint32_t darkFrames, uint32_t flatFrames, uint32_t clampedLow,
                                      uint32_t clampedHigh);
    // "References: dark 4 frames, flat none; C corrects": the references
    // held while the frame is shown as read.
    static std::string ReferencesText(uint32_t darkFrames, uint32_t flatFrames);

    // The record of a file that did not load: only the path and `error`
    // (with the region fields, all empty, when `withRegion` is set).
    static std::string FailedRecord(Format format, const std::string& path,
                                    const std::string& error, bool withRegion = false,
                                    const std::vector<Field>& extra = {});

    // A record of `fields` only, as a command's summary: the CSV header
    // line of their names ("" for JSON), and the line of their values. In
    // JSON a text field named "path" (or "path_a", any "path_" name) that
    // is not UTF-8 adds "path_bytes" ("path_a_bytes") after the others, as
    // Record does.
    static std::string HeaderOf(Format format, const std::vector<Field>& fields);
    static std::string RecordOf(Format format, const std::vector<Field>& fields);
};
