#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ImageRegion.h"

class RegionStatistics;

// One line of a measurement table: the file, the region measured and its
// statistics, as CSV for files or tab-separated text for the clipboard.
// Mean, SD and SNR are written in full, as the shortest decimal that reads
// back to the same double (26919.46921983, not 26919.469), so a figure in a
// file or pasted into a spreadsheet is the one computed; a screen that
// shows three decimals rounds for the eye only.
class MeasurementRow {
public:
    enum class Format { kCsv, kTabs };

    std::string file; // as the user gave it
    ImageRegion region;
    int64_t n = 0; // 0 for a measurement that found no pixel: its figures are then left empty
    double mean = 0;
    double sd = 0;
    // Signed, so that a row can measure a difference of two frames (-65535
    // .. 65535) as well as a frame's levels.
    int32_t min = 0;
    int32_t max = 0;
    int32_t median = 0;
    std::optional<double> snr; // absent when the SD is 0: its field is empty

    // The row of `statistics` measured in `file`.
    static MeasurementRow Of(const std::string& file, const RegionStatistics& statistics);

    // The header line, "file,x,y,width,height,n,mean,sd,min,max,median,snr"
    // for CSV (tabs between the names for kTabs), with its line end.
    static std::string Header(Format format);
    // The row as one line with its line end ("\n"). A field that holds the
    // separator, a double quote, a CR or a LF is put in double quotes with
    // each quote doubled, as RFC 4180 has it (a"b,c gives "a""b,c"); the
    // spreadsheets read tab-separated pastes the same way.
    std::string Row(Format format) const;

    // `value` in fixed notation with the fewest digits that read back to the
    // same double (1144.847 stays 1144.847, 1/3 is 0.3333333333333333): the
    // one way a figure is written wherever a file or a record holds it.
    static std::string Figure(double value);
};
