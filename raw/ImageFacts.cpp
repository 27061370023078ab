/*
 * Gathers the facts of what a DentalRAWReader holds and turns them into the texts front ends show:
 * the statistics box, the region, line, defect and correction lines, and one CSV or JSON Lines
 * record per file. Of reads the reader once. Record, FailedRecord and RecordOf fill values that
 * the shared Format helper or AppendJson writes as a CsvText row or as a JSON object. A CSV header
 * from RecordHeader or HeaderOf must be built with the same withRegion flag and extra names as its
 * records, or the columns will not line up.
 */
#include "ImageFacts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "CsvText.h"
#include "DefectMap.h"
#include "DentalRAWReader.h"
#include "ImageRegion.h"
#include "MeasurementRow.h"
#include "RegionStatistics.h"

namespace {

const char kNoPixels[] = "Image not loaded. size = 0";
// StatisticsText passes pixels, width and height, then min, mid and max, in the order these
// conversions expect.
const char kStatistics[] =
    "Pixels count = %d ( %d x %d )\nImage levels, min = %d | med = %d | max = %d";
const char kThresholdLine[] = "\nThreshold min = %d, max = %d, wide = %d\n";
const char kEndedEarly[] = "the file ended %d pixels before its size";
const char kEndedEarlyLine[] = "Read short: ";

// The record's fields in their order; the CSV header and the JSON keys.
enum Field {
    // Each enumerator indexes both kFieldNames and the values array of a record, so a new field
    // needs its name at the same place in kFieldNames; kFieldCount sizes both arrays.
    kPath,
    kPixels,
    kWidth,
    kHeight,
    kMin,
    kMid,
    kMax,
    kThresholdMin,
    kThresholdMax,
    kThresholdWide,
    kZeroPixels,
    kSaturatedPixels,
    kError,
    kMean,
    kSd,
    kRegionX,
    kRegionY,
    kRegionWidth,
    kRegionHeight,
    kRegionN,
    kRegionMean,
    kRegionSd,
    kRegionMin,
    kRegionMax,
    kRegionMedian,
    kRegionSnr,
    kFieldCount
};
// A record without a region ends at sd.
constexpr int kFieldsWithoutRegion = kSd + 1;
// Must hold exactly kFieldCount names in enum order; RecordHeader copies the first `count` of them
// as CSV column names.
const char* const kFieldNames[kFieldCount] = {"path",
                                              "pixels",
                                              "width",
                                              "height",
                                              "min",
                                              "mid",
                                              "max",
                                              "threshold_min",
                                              "threshold_max",
                                              "threshold_wide",
                                              "zero_pixels",
                                              "saturated_pixels",
                                              "error",
                                              "mean",
                                              "sd",
                                              "region_x",
                                              "region_y",
                                              "region_width",
                                              "region_height",
                                              "region_n",
                                              "region_mean",
                                              "region_sd",
                                              "region_min",
                                              "region_max",
                                              "region_median",
                                              "region_snr"};

// One value of a record: absent (empty in CSV, null in JSON), a number, or
// text (quoted in both formats as each needs).
struct Value {
    // These kinds follow ImageFacts::Field::Kind in the same order, which ValueOf relies on when
    // it casts one to the other.
    enum Kind { kAbsent, kNumber, kText } kind = kAbsent;
    std::string text;
};

Value Number(long long n) {
    // std::to_string writes plain decimal digits, which both CSV and JSON take unquoted.
    return Value{Value::kNumber, std::to_string(n)};
}

Value Figure(double v) {
    return Value{Value::kNumber, MeasurementRow::Figure(v)};
}

Value Text(const std::string& s) {
    // An empty text counts as absent, so an empty error becomes an empty CSV cell or a JSON null
    // rather than a quoted empty string.
    return s.empty() ? Value{} : Value{Value::kText, s};
}

// Bytes of the UTF-8 sequence starting at `s`, or 0 when it is malformed.
size_t Utf8Length(const unsigned char* s, size_t left) {
    const unsigned char lead = s[0];
    // The lead byte sets the length: 0xxxxxxx one byte, 110xxxxx two, 1110xxxx three, 11110xxx
    // four; a continuation byte 10xxxxxx in the lead position gives 0.
    size_t n = lead < 0x80             ? 1
               : (lead & 0xE0) == 0xC0 ? 2
               : (lead & 0xF0) == 0xE0 ? 3
               : (lead & 0xF8) == 0xF0 ? 4
                                       : 0;
    // 0xC0 and 0xC1 only start overlong two-byte forms, and leads above 0xF4 start values past
    // U+10FFFF. The n > left test must precede the s[1] checks below, which would otherwise read
    // past the string's end for a sequence it cuts off.
    if (n == 0 || n > left || (n == 2 && lead < 0xC2) || lead > 0xF4)
        return 0;
    // Overlong forms, surrogates and values above U+10FFFF.
    if ((lead == 0xE0 && s[1] < 0xA0) || (lead == 0xED && s[1] >= 0xA0) ||
        (lead == 0xF0 && s[1] < 0x90) || (lead == 0xF4 && s[1] >= 0x90))
        return 0;
    // Each trailing byte must be 10xxxxxx: E2 82 AC passes as three bytes, while E2 41 gives 0.
    for (size_t i = 1; i < n; ++i)
        if ((s[i] & 0xC0) != 0x80)
            return 0;
    return n;
}

// A JSON string. UTF-8 passes as it is; control characters are escaped; a
// byte that is no part of valid UTF-8 (a file name can hold any byte but
// JSON text cannot) becomes U+FFFD.
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = s[i];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            // Eight bytes hold the backslash, the u, four hex digits and the terminator.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else if (c >= 0x80) {
            const size_t n = Utf8Length(s + i, text.size() - i);
            // Only the bad lead byte is replaced and the scan resumes at the next one, so C3 28
            // gives U+FFFD and then "(".
            if (n == 0) {
                out += "\xEF\xBF\xBD";
                ++i;
                continue;
            }
            // A valid sequence is copied unchanged, however many bytes it spans.
            out.append(text, i, n);
            i += n;
            continue;
        } else {
            out += static_cast<char>(c);
        }
        // Only single-byte branches reach here; the multi-byte branch advances i itself and
        // continues.
        ++i;
    }
    out += '"';
    return out;
}

// True for empty text and false at the first malformed sequence; Format and RecordOf use it to
// decide whether a path's raw bytes are added.
bool IsUtf8(const std::string& text) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
        const size_t n = Utf8Length(s + i, text.size() - i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

// A name's bytes as a JSON array of numbers, which any JSON reader turns back
// into the bytes: "\xff.raw" is [255, 46, 114, 97, 119].
std::string JsonBytes(const std::string& text) {
    std::string out = "[";
    for (size_t i = 0; i < text.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += std::to_string(static_cast<unsigned char>(text[i]));
    }
    out += ']';
    return out;
}

// A path that is not UTF-8 shows U+FFFD in "path", so two names could give
// one text: such a record gets "path_bytes" last, with the name's bytes;
// every other record keeps the fields and order it always had.
void AppendJson(std::string& line, const std::string& name, const Value& value) {
    // A line holding only "{" has no member yet; any longer line needs a separator before the next
    // name.
    if (line.size() > 1)
        line += ", ";
    line += JsonString(name);
    line += ": ";
    switch (value.kind) {
    case Value::kAbsent:
        line += "null";
        break;
    case Value::kNumber:
        // Number text goes in unquoted, so it must already be valid JSON number text.
        line += value.text;
        break;
    case Value::kText:
        line += JsonString(value.text);
        break;
    }
}

Value ValueOf(const ImageFacts::Field& field) {
    // The text is copied as it is; for a number kind AppendJson writes it unquoted.
    return Value{static_cast<Value::Kind>(field.kind), field.text};
}

// The standard fields (with the region's when `withRegion` is set), then
// `extra`.
std::string Format(ImageFacts::Format format, const Value (&values)[kFieldCount], bool withRegion,
                   const std::vector<ImageFacts::Field>& extra) {
    // Without a region the record stops at sd, 15 fields; with one all 26 are written, and region
    // values left absent give empty cells or nulls.
    const int count = withRegion ? kFieldCount : kFieldsWithoutRegion;
    // CSV takes every value's text whatever its kind; absent values carry empty text and so give
    // empty cells.
    if (format == ImageFacts::Format::kCsv) {
        std::vector<std::string> fields;
        for (int f = 0; f < count; ++f)
            fields.push_back(values[f].text);
        for (const ImageFacts::Field& f : extra)
            fields.push_back(f.text);
        return CsvText::Row(fields);
    }
    std::string line = "{";
    for (int f = 0; f < count; ++f)
        AppendJson(line, kFieldNames[f], values[f]);
    for (const ImageFacts::Field& f : extra)
        AppendJson(line, f.name, ValueOf(f));
    // Only the standard path is checked here, and its byte array comes after every extra field.
    if (!IsUtf8(values[kPath].text)) {
        line += ", \"path_bytes\": ";
        line += JsonBytes(values[kPath].text);
    }
    line += "}\n";
    return line;
}

} // namespace

// The level 65535 pixels are those the bins do not count: every other pixel
// is in exactly one bin.
ImageFacts ImageFacts::Of(const DentalRAWReader& reader, const ThresholdInfo& threshold) {
    ImageFacts facts;
    facts.pixels = reader.PixelCount();
    facts.width = facts.pixels > 0 ? reader.Width() : 0;
    facts.height = reader.Height();
    facts.min = reader.MinLevel();
    facts.mid = reader.MedLevel();
    facts.max = reader.MaxLevel();
    facts.window = threshold;
    facts.missingPixels = facts.pixels > 0 ? reader.MissingPixels() : 0;
    // Mean and sd come from statistics over the reader's full width and height; without pixels
    // `whole` stays empty and those fields stay absent.
    if (facts.pixels > 0)
        facts.whole =
            RegionStatistics::Of(reader, ImageRegion{0, 0, reader.Width(), reader.Height()});
    std::vector<int32_t> bins;
    // A failed or empty histogram leaves both the zero and saturated counts at 0.
    if (facts.pixels > 0 && reader.GetHistogram(bins) && !bins.empty()) {
        uint64_t counted = 0;
        for (int32_t c : bins)
            counted += static_cast<uint32_t>(c);
        facts.zeroPixels = static_cast<uint32_t>(bins[0]);
        // With 1000 pixels and bins summing to 990, 10 pixels are counted as saturated.
        facts.saturatedPixels =
            static_cast<uint32_t>(static_cast<uint64_t>(facts.pixels) - counted);
    }
    return facts;
}

std::string ImageFacts::StatisticsText() const {
    if (pixels == 0)
        return kNoPixels;
    char text[256];
    std::snprintf(text, sizeof text, kStatistics, pixels, width, height, min, mid, max);
    std::string out = text;
    // A window whose time is 0 counts as no window, so no threshold line is written.
    if (window.time != 0) {
        std::snprintf(text, sizeof text, kThresholdLine, window.min, window.max, window.wide);
        out += text;
    }
    if (missingPixels > 0) {
        // The threshold line ends in a newline and the first line does not, so a newline is added
        // only where needed to put the early-end line on a line of its own.
        if (out.back() != '\n')
            out += '\n';
        out += kEndedEarlyLine + EndedEarlyText(missingPixels);
    }
    return out;
}

std::string ImageFacts::EndedEarlyText(int32_t missingPixels) {
    char text[64];
    std::snprintf(text, sizeof text, kEndedEarly, missingPixels);
    return text;
}

std::string ImageFacts::RecordHeader(Format format, bool withRegion,
                                     const std::vector<Field>& extra) {
    if (format == Format::kJson)
        return std::string();
    const int count = withRegion ? kFieldCount : kFieldsWithoutRegion;
    std::vector<std::string> names(kFieldNames, kFieldNames + count);
    for (const Field& f : extra)
        names.push_back(f.name);
    return CsvText::Row(names);
}

std::string ImageFacts::Record(Format format, const std::string& path,
                               const RegionStatistics* region) const {
    Value values[kFieldCount];
    values[kPath] = Value{Value::kText, path};
    values[kPixels] = Number(pixels);
    values[kWidth] = Number(width);
    values[kHeight] = Number(height);
    values[kMin] = Number(min);
    values[kMid] = Number(mid);
    values[kMax] = Number(max);
    // Without a window the three threshold values stay absent.
    if (window.time != 0) {
        values[kThresholdMin] = Number(window.min);
        values[kThresholdMax] = Number(window.max);
        values[kThresholdWide] = Number(window.wide);
    }
    values[kZeroPixels] = Number(zeroPixels);
    values[kSaturatedPixels] = Number(saturatedPixels);
    if (!whole.empty()) {
        values[kMean] = Figure(whole.mean);
        values[kSd] = Figure(whole.sd);
    }
    // An empty region fills only error and leaves every region value absent, yet region is
    // non-null, so the record still has all 26 columns; an empty failure is written as "failed".
    if (region && region->empty()) {
        values[kError] = Text(region->failure.empty() ? std::string("failed") : region->failure);
    } else if (region) {
        values[kRegionX] = Number(region->region.x);
        values[kRegionY] = Number(region->region.y);
        values[kRegionWidth] = Number(region->region.width);
        values[kRegionHeight] = Number(region->region.height);
        values[kRegionN] = Number(region->n);
        values[kRegionMean] = Figure(region->mean);
        values[kRegionSd] = Figure(region->sd);
        values[kRegionMin] = Number(region->min);
        values[kRegionMax] = Number(region->max);
        values[kRegionMedian] = Number(region->median);
        // An unset SNR stays absent.
        if (region->snr)
            values[kRegionSnr] = Figure(*region->snr);
    }
    // The leading :: picks the helper in the unnamed namespace, because inside a member the bare
    // name Format would find the enum ImageFacts::Format.
    return ::Format(format, values, region != nullptr, extraFields);
}

std::string ImageFacts::FailedRecord(Format format, const std::string& path,
                                     const std::string& error, bool withRegion,
                                     const std::vector<Field>& extra) {
    Value values[kFieldCount];
    values[kPath] = Value{Value::kText, path};
    values[kError] = Text(error.empty() ? std::string("failed") : error);
    // Extra fields keep their names but lose their values, so a failed record has the same columns
    // or keys as the successful records of its batch.
    std::vector<Field> absent;
    for (const Field& f : extra)
        absent.push_back(Field{f.name, Field::kAbsent, std::string()});
    return ::Format(format, values, withRegion, absent);
}

std::string ImageFacts::DefectText(const DefectMap& map) {
    // Stays 0 when the map has no clusters.
    uint32_t largest = 0;
    for (const DefectCluster& c : map.Clusters())
        largest = std::max(largest, c.size);
    char text[200];
    // The five counts are passed in the order of the words after each %u: dead, saturated, over,
    // under, no-flat.
    std::snprintf(text, sizeof text,
                  "Defects %u dead %u sat %u over %u under %u no-flat; %zu clusters, largest %u",
                  map.Count(DefectClass::kDead), map.Count(DefectClass::kSaturated),
                  map.Count(DefectClass::kOverResponding), map.Count(DefectClass::kUnderResponding),
                  map.Count(DefectClass::kNoFlatResponse), map.Clusters().size(), largest);
    return text;
}

namespace {

std::string Frames(uint32_t n) {
    // 0 gives "none", 1 gives "1 frame" and 4 gives "4 frames".
    if (n == 0)
        return "none";
    return std::to_string(n) + (n == 1 ? " frame" : " frames");
}

} // namespace

std::string ImageFacts::CorrectionText(uint32_t darkFrames, uint32_t flatFrames,
                                       uint32_t clampedLow, uint32_t clampedHigh) {
    return "Corrected: dark " + Frames(darkFrames) + ", flat " + Frames(flatFrames) + ", clamped " +
           std::to_string(clampedLow) + " low, " + std::to_string(clampedHigh) + " high";
}

std::string ImageFacts::ReferencesText(uint32_t darkFrames, uint32_t flatFrames) {
    return "References: dark " + Frames(darkFrames) + ", flat " + Frames(flatFrames) +
           "; C corrects";
}

std::string ImageFacts::RegionText(const RegionStatistics& s) {
    char text[256];
    const ImageRegion& r = s.region;
    if (s.empty()) {
        std::snprintf(text, sizeof text, "Region %d,%d %dx%d: %s", r.x, r.y, r.width, r.height,
                      s.failure.c_str());
        return text;
    }
    // The SNR text stays "-" unless s.snr holds a value.
    char snr[32] = "-";
    if (s.snr)
        std::snprintf(snr, sizeof snr, "%.3f", *s.snr);
    std::snprintf(text, sizeof text,
                  "Region %d,%d %dx%d: n=%lld mean=%.3f SD=%.3f median=%d min=%d max=%d SNR=%s",
                  r.x, r.y, r.width, r.height, static_cast<long long>(s.n), s.mean, s.sd, s.median,
                  s.min, s.max, snr);
    return text;
}

std::string ImageFacts::LineText(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t level1,
                                 uint16_t level2) {
    // Worked in double, so the difference of two int32 coordinates cannot overflow; 0,0 to 1,1
    // gives 1.414.
    const double length = std::hypot(static_cast<double>(x2) - x1, static_cast<double>(y2) - y1);
    char text[160];
    std::snprintf(text, sizeof text, "Line %d,%d-%d,%d: length=%.3f start=%d end=%d", x1, y1, x2,
                  y2, length, level1, level2);
    return text;
}

std::string ImageFacts::HeaderOf(Format format, const std::vector<Field>& fields) {
    // JSON Lines has no header line, since each record names its own keys.
    if (format == Format::kJson)
        return std::string();
    std::vector<std::string> names;
    for (const Field& f : fields)
        names.push_back(f.name);
    return CsvText::Row(names);
}

std::string ImageFacts::RecordOf(Format format, const std::vector<Field>& fields) {
    if (format == Format::kCsv) {
        std::vector<std::string> texts;
        for (const Field& f : fields)
            texts.push_back(f.text);
        return CsvText::Row(texts);
    }
    std::string line = "{";
    for (const Field& f : fields)
        AppendJson(line, f.name, ValueOf(f));
    for (const Field& f : fields) {
        // Matches "path" exactly or any name beginning "path_", not "paths". The loop runs after
        // every field is written, so the byte arrays come last.
        const bool path = f.name == "path" || f.name.compare(0, 5, "path_") == 0;
        if (path && f.kind == Field::kText && !IsUtf8(f.text)) {
            // The key is the field's name with "_bytes" added, escaped like any other name.
            line += ", " + JsonString(f.name + "_bytes") + ": ";
            line += JsonBytes(f.text);
        }
    }
    line += "}\n";
    return line;
}
