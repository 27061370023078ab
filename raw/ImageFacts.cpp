#include "ImageFacts.h"

#include <cmath>
#include <cstdio>

#include "CsvText.h"
#include "DentalRAWReader.h"
#include "RegionStatistics.h"

namespace {

const char kNoPixels[] = "Image not loaded. size = 0";
const char kStatistics[] =
    "Pixels count = %d ( %d x %d )\nImage levels, min = %d | med = %d | max = %d";
const char kThresholdLine[] = "\nThreshold min = %d, max = %d, wide = %d\n";

// The record's fields in their order; the CSV header and the JSON keys.
enum Field {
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
    kFieldCount
};
const char* const kFieldNames[kFieldCount] = {
    "path", "pixels",        "width",         "height",         "min",         "mid",
    "max",  "threshold_min", "threshold_max", "threshold_wide", "zero_pixels", "saturated_pixels",
    "error"};

// One value of a record: absent (empty in CSV, null in JSON), a number, or
// text (quoted in both formats as each needs).
struct Value {
    enum Kind { kAbsent, kNumber, kText } kind = kAbsent;
    std::string text;
};

Value Number(long long n) {
    return Value{Value::kNumber, std::to_string(n)};
}

Value Text(const std::string& s) {
    return s.empty() ? Value{} : Value{Value::kText, s};
}

// Bytes of the UTF-8 sequence starting at `s`, or 0 when it is malformed.
size_t Utf8Length(const unsigned char* s, size_t left) {
    const unsigned char lead = s[0];
    size_t n = lead < 0x80             ? 1
               : (lead & 0xE0) == 0xC0 ? 2
               : (lead & 0xF0) == 0xE0 ? 3
               : (lead & 0xF8) == 0xF0 ? 4
                                       : 0;
    if (n == 0 || n > left || (n == 2 && lead < 0xC2) || lead > 0xF4)
        return 0;
    // Overlong forms, surrogates and values above U+10FFFF.
    if ((lead == 0xE0 && s[1] < 0xA0) || (lead == 0xED && s[1] >= 0xA0) ||
        (lead == 0xF0 && s[1] < 0x90) || (lead == 0xF4 && s[1] >= 0x90))
        return 0;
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
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else if (c >= 0x80) {
            const size_t n = Utf8Length(s + i, text.size() - i);
            if (n == 0) {
                out += "\xEF\xBF\xBD";
                ++i;
                continue;
            }
            out.append(text, i, n);
            i += n;
            continue;
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    out += '"';
    return out;
}

std::string Format(ImageFacts::Format format, const Value (&values)[kFieldCount]) {
    if (format == ImageFacts::Format::kCsv) {
        std::vector<std::string> fields;
        for (const Value& v : values)
            fields.push_back(v.text);
        return CsvText::Row(fields);
    }
    std::string line = "{";
    for (int f = 0; f < kFieldCount; ++f) {
        if (f > 0)
            line += ", ";
        line += JsonString(kFieldNames[f]);
        line += ": ";
        switch (values[f].kind) {
        case Value::kAbsent:
            line += "null";
            break;
        case Value::kNumber:
            line += values[f].text;
            break;
        case Value::kText:
            line += JsonString(values[f].text);
            break;
        }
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
    std::vector<int32_t> bins;
    if (facts.pixels > 0 && reader.GetHistogram(bins) && !bins.empty()) {
        uint64_t counted = 0;
        for (int32_t c : bins)
            counted += static_cast<uint32_t>(c);
        facts.zeroPixels = static_cast<uint32_t>(bins[0]);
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
    if (window.time != 0) {
        std::snprintf(text, sizeof text, kThresholdLine, window.min, window.max, window.wide);
        out += text;
    }
    return out;
}

std::string ImageFacts::RecordHeader(Format format) {
    if (format == Format::kJson)
        return std::string();
    return CsvText::Row(std::vector<std::string>(std::begin(kFieldNames), std::end(kFieldNames)));
}

std::string ImageFacts::Record(Format format, const std::string& path) const {
    Value values[kFieldCount];
    values[kPath] = Value{Value::kText, path};
    values[kPixels] = Number(pixels);
    values[kWidth] = Number(width);
    values[kHeight] = Number(height);
    values[kMin] = Number(min);
    values[kMid] = Number(mid);
    values[kMax] = Number(max);
    if (window.time != 0) {
        values[kThresholdMin] = Number(window.min);
        values[kThresholdMax] = Number(window.max);
        values[kThresholdWide] = Number(window.wide);
    }
    values[kZeroPixels] = Number(zeroPixels);
    values[kSaturatedPixels] = Number(saturatedPixels);
    return ::Format(format, values);
}

std::string ImageFacts::FailedRecord(Format format, const std::string& path,
                                     const std::string& error) {
    Value values[kFieldCount];
    values[kPath] = Value{Value::kText, path};
    values[kError] = Text(error.empty() ? std::string("failed") : error);
    return ::Format(format, values);
}

std::string ImageFacts::RegionText(const RegionStatistics& s) {
    char text[256];
    const ImageRegion& r = s.region;
    if (s.empty()) {
        std::snprintf(text, sizeof text, "Region %d,%d %dx%d: %s", r.x, r.y, r.width, r.height,
                      s.failure.c_str());
        return text;
    }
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
    const double length = std::hypot(static_cast<double>(x2) - x1, static_cast<double>(y2) - y1);
    char text[160];
    std::snprintf(text, sizeof text, "Line %d,%d-%d,%d: length=%.3f start=%d end=%d", x1, y1, x2,
                  y2, length, level1, level2);
    return text;
}
