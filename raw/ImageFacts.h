#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ThresholdInfo.h"

class DentalRAWReader;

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
    // names the fields in every record.
    static std::string RecordHeader(Format format);
    // The same with the names of `extra` after the standard ones.
    static std::string RecordHeader(Format format, const std::vector<Field>& extra);
    // The record of the file at `path` (as the user gave it), one line with
    // its line end: the threshold fields empty (null) without a window, the
    // error field empty (null). CSV keeps the path's bytes; JSON shows a byte
    // that is not UTF-8 as U+FFFD and adds "path_bytes", the name's bytes as
    // an array of numbers, after the other fields of such a record.
    std::string Record(Format format, const std::string& path) const;
    // The record of a file that did not load: only the path and `error`.
    static std::string FailedRecord(Format format, const std::string& path,
                                    const std::string& error);
    // The same with the fields named in `extra` after the others, absent.
    static std::string FailedRecord(Format format, const std::string& path,
                                    const std::string& error, const std::vector<Field>& extra);

    // A record of `fields` only, as a command's summary: the CSV header
    // line of their names ("" for JSON), and the line of their values.
    static std::string HeaderOf(Format format, const std::vector<Field>& fields);
    static std::string RecordOf(Format format, const std::vector<Field>& fields);
};
