/*
 * Turns one region measurement into a line of CSV or tab-separated text. Of copies the statistics
 * into a row. Header and Row both go through Line, which joins the fields with the format's
 * separator, quotes any field that needs it and ends the line with "\n". Figures are written by
 * Number in fixed notation.
 */
#include "MeasurementRow.h"

#include <charconv>
#include <iterator>
#include <vector>

#include "RegionStatistics.h"

namespace {

const char* const kFieldNames[] = {"file", "x",  "y",   "width", "height", "n",
                                   "mean", "sd", "min", "max",   "median", "snr"};
const char kLineEnd = '\n';

char Separator(MeasurementRow::Format format) {
    return format == MeasurementRow::Format::kCsv ? ',' : '\t';
}

std::string Field(const std::string& text, char separator) {
    // The trailing NUL ends the list, so the search looks for the separator, a double quote, CR
    // and LF.
    const char special[] = {separator, '"', '\r', '\n', '\0'};
    if (text.find_first_of(special) == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// Fixed notation, shortest that round-trips: no exponent for a spreadsheet
// to misread, and every digit the double needs. The longest such text is a
// sign, 309 digits, the point and 324 digits (the largest and the smallest
// doubles), within the buffer.
std::string Number(double v) {
    char text[640];
    const std::to_chars_result r =
        std::to_chars(text, text + sizeof text, v, std::chars_format::fixed);
    return std::string(text, r.ptr);
}

std::string Line(const std::vector<std::string>& fields, char separator) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        // The separator goes between fields only, so no separator ends the line.
        if (i > 0)
            line += separator;
        line += Field(fields[i], separator);
    }
    line += kLineEnd;
    return line;
}

} // namespace

MeasurementRow MeasurementRow::Of(const std::string& file, const RegionStatistics& statistics) {
    MeasurementRow row;
    row.file = file;
    row.region = statistics.region;
    row.n = statistics.n;
    row.mean = statistics.mean;
    row.sd = statistics.sd;
    row.min = statistics.min;
    row.max = statistics.max;
    row.median = statistics.median;
    row.snr = statistics.snr;
    return row;
}

std::string MeasurementRow::Header(Format format) {
    return Line(std::vector<std::string>(std::begin(kFieldNames), std::end(kFieldNames)),
                Separator(format));
}

std::string MeasurementRow::Row(Format format) const {
    std::vector<std::string> fields = {file,
                                       std::to_string(region.x),
                                       std::to_string(region.y),
                                       std::to_string(region.width),
                                       std::to_string(region.height),
                                       std::to_string(n)};
    // A row with no pixels keeps its first six fields and pads the rest with empty strings to 12
    // fields. For example, "a.raw,1,2,3,4,0,,,,,,\n".
    if (n > 0) {
        fields.push_back(Number(mean));
        fields.push_back(Number(sd));
        fields.push_back(std::to_string(min));
        fields.push_back(std::to_string(max));
        fields.push_back(std::to_string(median));
        // An absent SNR becomes an empty field.
        fields.push_back(snr ? Number(*snr) : std::string());
    } else {
        fields.resize(std::size(kFieldNames));
    }
    return Line(fields, Separator(format));
}

// Gives the same text as Number, so any figure written here matches the figures in the rows.
std::string MeasurementRow::DecimalText(double v) {
    return Number(v);
}
