/*
 * Builds one self-contained HTML sensor report from FILEs read here and from --records JSON lines
 * written earlier. Run gathers the frames and reads the unrecorded ones in parallel through
 * OrderedPool. Each job fills its Frame and a per-worker histogram, and the job for the first
 * frame read also fills the defect and uniformity pictures; when the FILEs are pairs, a photon
 * transfer is measured from them. Analyse decides whether the collected pairs form a photon
 * transfer series, and MeasureEdge and MeasureSpectrum add the MTF and NPS when asked for. Page
 * renders tables, SVG plots, PNG pictures as data URIs and a JSON data block that DataBlock can
 * extract again.
 */
#include "ReportCommand.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <new>

#include <unistd.h>

#include "AtomicFile.h"
#include "BatchStatistics.h"
#include "Calibration.h"
#include "DefectsCommand.h"
#include "DentalRAWReader.h"
#include "EdgeMtf.h"
#include "JsonRecord.h"
#include "MeasurementRow.h"
#include "MtfCommand.h"
#include "NoisePowerSpectrum.h"
#include "NpsCommand.h"
#include "OrderedPool.h"
#include "OutputTarget.h"
#include "PhotonTransfer.h"
#include "PngWriter.h"
#include "PtcCommand.h"
#include "QualityOutput.h"
#include "SvgPlot.h"
#include "UniformityCommand.h"
#include "Version.h"

namespace {

using Field = ImageFacts::Field;
using SvgPlot::Escape;

// The JSON data block sits between these two tags; DataBlock finds it again by searching for them,
// so both must stay exactly as written here.
const char kDataOpen[] = "<script type=\"application/json\" id=\"report-data\">";
const char kDataClose[] = "</script>";
// The histogram plot's bins over the levels the frames hold: enough to
// show a peak's shape, few enough that the page stays small.
constexpr int kHistogramBins = 512;
// The side of the uniformity map's picture, in pixels, that its tiles are
// scaled up to fill (each tile a whole number of pixels, at most 32).
constexpr int kMapSide = 320;
// A pair's signal must rise this many dark temporal SDs above dark before
// the frames of a FILE list are taken as a photon transfer series: 60
// frames of one exposure have means within noise of each other.
constexpr double kLitSignalInDarkSds = 10;
// The two frames of a pair may differ in their means by this part of the
// signal (besides the dark noise): a source that drifts by 5 % between two
// frames of one exposure is no base for a photon transfer.
constexpr double kPairMeanAgreement = 0.05;

// The grey each defect class has in the defect map's picture.
constexpr std::array<uint8_t, kDefectClasses> kDefectGreys = {255, 40, 0, 90, 150, 200};
// Indexed by DefectClass like kDefectGreys; class 0, no defect, has no name and is left out of the
// map's key.
const char* const kDefectNames[kDefectClasses] = {
    "", "no flat response", "dead", "saturated", "over-responding", "under-responding"};

// One row of the report: a frame read here or a --stats record read back. `record` is the JSON
// text placed in the data block, and `facts` its parsed fields, which the table and plots read.
// The defect counts are filled only when the frame was read here and its defect map built.
struct Frame {
    std::string path;
    std::string record; // the --stats --json record, without its line end
    JsonRecord facts;   // the record read back: what the table shows
    bool fromRecords = false;
    bool failed = false;   // did not load whole
    bool measured = false; // read here: the figures below are known
    uint32_t atOrAboveMax = 0;
    uint32_t classCounts[kDefectClasses] = {};
    uint32_t clusters = 0;
    std::optional<Uniformity::Result> uniformity; // tiles kept for the pictured frame only
    std::string uniformityError;
};

// A pair row read from --ptc records or measured here from FILE pairs; exposure is absent when the
// row had none.
struct PairRecord {
    std::string pathA;
    std::string pathB;
    PhotonTransfer::Pair pair;
    std::optional<double> exposure;
};

// Everything one pool thread reuses across its jobs: two readers so a pair job holds both frames
// at once, scratch buffers, and a histogram that sums every frame the thread read and is merged
// with the other threads' at the end.
struct Worker {
    DentalRAWReader readers[2];
    CorrectedFrame scratch;
    DefectMap map;
    std::vector<int32_t> bins;
    std::vector<uint64_t> histogram; // 65536 levels, 65535 included
};

// The picture of a frame's defects, one grey per class.
struct DefectPicture {
    // Row-major, one grey per pixel of the defect map.
    std::vector<uint8_t> greys;
    int32_t width = 0;
    int32_t height = 0;
};

// True only when both name one existing regular file; a missing output never matches an input.
bool SameFile(const std::string& a, const std::string& b) {
    bool same = false;
    return OutputTarget::IsRegularOutput(a, b, same) && same;
}

std::string Figure(double v) {
    return MeasurementRow::Figure(v);
}

// `text` as one JSON string, made by the records' own writer (so a byte
// that is not UTF-8 shows as U+FFFD).
std::string JsonString(const std::string& text) {
    // The writer emits {"v": STRING} and a line feed; skipping its 6 leading characters and
    // dropping the closing brace and the line feed leaves STRING with its quotes.
    const std::string record =
        ImageFacts::RecordOf(ImageFacts::Format::kJson, {Field{"v", Field::kText, text}});
    return record.substr(6, record.size() - 8); // {"v": ... }\n
}

std::string JsonObject(const std::vector<Field>& fields) {
    // Drops the record's line end, leaving one JSON object to embed.
    std::string record = ImageFacts::RecordOf(ImageFacts::Format::kJson, fields);
    record.pop_back();
    return record;
}

// Text for the page, its bytes made valid UTF-8 the way the records make them.
std::string Html(const std::string& text) {
    // The text goes out through the JSON writer and back through the parser, so invalid bytes are
    // replaced exactly as in the records, and is then HTML-escaped.
    JsonRecord r;
    std::string reason;
    JsonRecord::Parse("{\"v\": " + JsonString(text) + "}", r, reason);
    return Escape(r.Text("v"));
}

// A missing field and a JSON null both show as an empty cell.
std::string Cell(const JsonRecord::Value* v) {
    if (!v || v->kind == JsonRecord::Value::kNull)
        return "<td></td>";
    return "<td>" + Escape(v->text) + "</td>";
}

std::string Cell(const std::optional<double>& v) {
    return v ? "<td>" + Figure(*v) + "</td>" : "<td></td>";
}

// Reads one JSON Lines file of records. A CR before the LF is dropped, blank lines are skipped,
// and any line that does not parse fails the whole report with its line number. A line with path
// and pixels is a --stats record and replaces any earlier record of the same path. One with
// path_a, path_b and variance is a --ptc pair row. Any other record is ignored.
bool ReadRecords(const std::string& path, std::map<std::string, Frame>& frames,
                 std::vector<PairRecord>& pairs, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the records " + path;
        return false;
    }
    std::string line;
    size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos)
            continue;
        JsonRecord r;
        std::string reason;
        if (!JsonRecord::Parse(line, r, reason)) {
            error = path + ", line " + std::to_string(number) + ": " + reason;
            return false;
        }
        if (r.Find("path") && r.Find("pixels")) {
            Frame f;
            f.path = r.PathOf("path");
            f.record = line;
            f.facts = std::move(r);
            f.fromRecords = true;
            f.failed = f.facts.Text("error") != "";
            frames[f.path] = std::move(f);
        } else if (r.Find("path_a") && r.Find("path_b") && r.Number("variance")) {
            PairRecord p;
            p.pathA = r.PathOf("path_a");
            p.pathB = r.PathOf("path_b");
            // Missing pair figures read as 0; n and saturated_pixels are read as doubles and cast
            // back to integers.
            p.pair.mean = r.Number("mean").value_or(0);
            p.pair.variance = r.Number("variance").value_or(0);
            p.pair.spatialVariance = r.Number("spatial_variance").value_or(0);
            p.pair.meanA = r.Number("mean_a").value_or(0);
            p.pair.meanB = r.Number("mean_b").value_or(0);
            p.pair.n = static_cast<int64_t>(r.Number("n").value_or(0));
            p.pair.saturatedPixels =
                static_cast<uint64_t>(r.Number("saturated_pixels").value_or(0));
            // Exposure stays optional, so Analyse can tell whether every pair has one.
            p.exposure = r.Number("exposure");
            pairs.push_back(std::move(p));
        }
    }
    return true;
}

// The figures of the frame `reader` now holds, as read for `f`.
void MeasureHeld(const ReportCommand::Options& options, const Calibration& calibration,
                 DentalRAWReader& reader, Worker& w, Frame& f, DefectPicture* picture) {
    // GetHistogram's bins are added level by level; pixels the bins do not count are put at level
    // 65535.
    if (reader.GetHistogram(w.bins)) {
        uint64_t counted = 0;
        for (size_t level = 0; level < w.bins.size(); ++level) {
            w.histogram[level] += static_cast<uint32_t>(w.bins[level]);
            counted += static_cast<uint32_t>(w.bins[level]);
        }
        w.histogram[65535] += static_cast<uint64_t>(reader.PixelCount()) - counted;
    }
    // A copy with one thread, since the pool already runs one frame per worker.
    DefectMapOptions defects = options.defects;
    defects.threads = 1;
    std::string reason;
    // The defect map is built against the calibration's no-flat-response pixels. Only when it
    // builds is the frame marked measured, and only the pictured frame's classes are turned into
    // greys.
    if (w.map.Build(reader.Pixels(), defects, calibration.Correction().NoFlatResponse(), reason)) {
        f.measured = true;
        f.atOrAboveMax = w.map.AtOrAboveMax();
        for (size_t c = 0; c < kDefectClasses; ++c)
            f.classCounts[c] = w.map.Count(static_cast<DefectClass>(c));
        f.clusters = static_cast<uint32_t>(w.map.Clusters().size());
        if (picture) {
            const std::vector<DefectClass>& classes = w.map.Classes();
            picture->width = w.map.Width();
            // The height is the class count divided by the width, with 1 as the divisor when the
            // width is 0.
            picture->height = static_cast<int32_t>(classes.size() / std::max(1, w.map.Width()));
            picture->greys.resize(classes.size());
            for (size_t i = 0; i < classes.size(); ++i)
                picture->greys[i] = kDefectGreys[static_cast<size_t>(classes[i])];
        }
    }
    Uniformity::Result u;
    // Uniformity is measured whether or not the defect map built; a failure keeps its reason for
    // the record.
    if (Uniformity::Measure(PixelSpan::Of(reader), nullptr, options.tile, options.border, u,
                            reason)) {
        // Tiles are dropped except for the pictured frame, so only one frame's tiles stay in
        // memory across a long series.
        if (!picture)
            u.tiles.clear();
        f.uniformity = std::move(u);
    } else {
        f.uniformityError = reason;
    }
}

void ReadFrame(const ReportCommand::Options& options, const Calibration& calibration,
               DentalRAWReader& reader, Worker& w, Frame& f, DefectPicture* picture) {
    BatchStatistics::Extras extras;
    if (options.calibration)
        extras.calibration = options.calibration;
    // The --stats --json record with its line end removed is both the data block's entry and,
    // parsed back, the facts the table reads. A frame that failed to load still gets its record
    // but no figures.
    f.record =
        BatchStatistics::RecordOf(f.path, ImageFacts::Format::kJson, extras, reader, f.failed);
    f.record.pop_back();
    std::string reason;
    JsonRecord::Parse(f.record, f.facts, reason);
    if (!f.failed)
        MeasureHeld(options, calibration, reader, w, f, picture);
}

// The frame_figures entry of a frame: its path, the defect counts, then its uniformity fields.
std::vector<Field> FrameFigures(const Frame& f) {
    std::vector<Field> fields = {Field{"path", Field::kText, f.path}};
    // Counts are absent rather than 0 for a frame not measured here.
    auto count = [&](const char* name, uint32_t n) {
        fields.push_back(f.measured ? Field{name, Field::kNumber, std::to_string(n)}
                                    : Field{name, Field::kAbsent, ""});
    };
    count("saturated_at_max_level", f.atOrAboveMax);
    uint32_t defects = 0;
    // Defect totals start at class 1, because class 0 is no defect.
    for (size_t c = 1; c < kDefectClasses; ++c)
        defects += f.classCounts[c];
    count("defect_pixels", defects);
    for (size_t c = 1; c < kDefectClasses; ++c)
        count(DefectsCommand::ClassName(static_cast<DefectClass>(c)), f.classCounts[c]);
    count("clusters", f.clusters);
    // The uniformity error is passed only for a measured frame. The appended fields skip
    // UniformityCommand's first one, and its last is renamed to uniformity_error.
    std::vector<Field> u = UniformityCommand::RecordFields(
        f.path, f.uniformity ? &*f.uniformity : nullptr, f.measured ? f.uniformityError : "");
    u.back().name = "uniformity_error";
    fields.insert(fields.end(), u.begin() + 1, u.end());
    return fields;
}

// The photon transfer the page shows, when the frames allow one.
struct Transfer {
    std::vector<PairRecord> pairs;
    PhotonTransfer::Result result;
    bool drawn = false;
    std::string why; // why not, when not drawn
};

// Decides whether the collected pairs form a photon transfer series and fits it. `why` stays empty
// when there are no pairs or the transfer is drawn, so the page can tell no pairs from rejected
// ones. Exposures are used only when every pair has one.
void Analyse(Transfer& t) {
    if (t.pairs.empty())
        return;
    std::vector<PhotonTransfer::Pair> pairs;
    std::vector<double> exposures;
    bool allExposures = true;
    for (const PairRecord& p : t.pairs) {
        pairs.push_back(p.pair);
        allExposures = allExposures && p.exposure;
        exposures.push_back(p.exposure.value_or(0));
    }
    if (!allExposures)
        exposures.clear();
    // Frames that are no photon transfer series (radiographs of different
    // teeth, a series of one exposure) are told apart before the gain is
    // fitted: the first pair must be the darkest, and the two frames of
    // each pair must agree in their means as two frames of one exposure do.
    const PhotonTransfer::Pair& dark = pairs[0];
    // The dark temporal SD, with a negative variance taken as 0.
    const double darkSd = std::sqrt(std::max(dark.variance, 0.0));
    for (size_t i = 1; i < pairs.size(); ++i) {
        if (pairs[i].mean < dark.mean) {
            t.why = "the first pair is not the darkest (pair " + std::to_string(i) + " is)";
            return;
        }
        const double signal = pairs[i].mean - dark.mean;
        // Example: with a dark mean of 100 and an SD of 2, a pair of mean 1100 has a signal of
        // 1000, so its frames may differ by up to 0.05 × 1000 + 10 × 2 = 70 DN.
        if (std::fabs(pairs[i].meanA - pairs[i].meanB) >
            kPairMeanAgreement * signal + kLitSignalInDarkSds * darkSd) {
            t.why = "the frames of pair " + std::to_string(i) + " differ in their means (" +
                    Figure(pairs[i].meanA) + " and " + Figure(pairs[i].meanB) +
                    "): they are not of one exposure";
            return;
        }
    }
    std::string reason;
    if (!PhotonTransfer::Analyse(pairs, exposures, t.result, reason)) {
        t.why = reason;
        return;
    }
    // After the fit, the saturation pair's signal must still exceed 10 read-noise SDs; without
    // this check, a series of one exposure whose means lie within noise would be drawn.
    const double signal = pairs[t.result.saturationPair].mean - pairs[0].mean;
    if (signal < kLitSignalInDarkSds * t.result.readNoiseDn) {
        t.why = "the pairs' means do not rise above the dark pair's (by " + Figure(signal) +
                " DN, under " + Figure(kLitSignalInDarkSds) + " dark temporal SDs)";
        return;
    }
    t.drawn = true;
}

// The MTF and NPS the page shows when asked for: each its command's summary
// record (a JSON object) and curve, or why it could not be measured.
struct Quality {
    bool mtfAsked = false;
    EdgeMtf mtf;
    std::string mtfRecord;
    std::string mtfError;
    bool npsAsked = false;
    NoisePowerSpectrum nps;
    std::string npsRecord;
    std::string npsError;
    double npsScale = 1; // pitch^2 with a pitch: the NPS per mm^2 as --nps writes it
};

// As --mtf measures FILE in its region: loaded through the references, the
// record its summary, the correction's fields last.
void MeasureEdge(const ReportCommand::Options& options, const Calibration& calibration,
                 Quality& q) {
    // mtfAsked is set first, so a failure is still shown with its reason.
    q.mtfAsked = true;
    DentalRAWReader reader;
    CorrectedFrame frame;
    if (!QualityOutput::Load(options.edge, calibration, reader, frame, q.mtfError))
        return;
    const PixelSpan image = PixelSpan::Of(reader);
    const ImageRegion region =
        options.edgeRegion ? *options.edgeRegion : ImageRegion{0, 0, image.width, image.height};
    const EdgeMtf::Settings settings;
    std::string reason;
    if (!EdgeMtf::Measure(image, region, settings, q.mtf, reason)) {
        q.mtfError = options.edge + ": " + reason;
        return;
    }
    std::vector<Field> fields = {QualityOutput::Text("path", options.edge)};
    for (Field& f : MtfCommand::EdgeFields(q.mtf, options.pixelPitch))
        fields.push_back(std::move(f));
    for (Field& f : MtfCommand::SettingsFields(settings))
        fields.push_back(std::move(f));
    for (Field& f : calibration.RecordFields(&frame))
        fields.push_back(std::move(f));
    // The record is one JSON object: the path, the edge figures, the settings, then the
    // calibration's fields.
    q.mtfRecord = JsonObject(fields);
}

// As --nps --roi N measures the FILEs over their whole frames.
void MeasureSpectrum(const ReportCommand::Options& options, const Calibration& calibration,
                     Quality& q) {
    q.npsAsked = true;
    if (options.files.empty()) {
        q.npsError = "the NPS is measured on the FILEs, and none was given";
        return;
    }
    NoisePowerSpectrum::Settings settings;
    settings.roiSize = options.npsRoi;
    CorrectedFrame clamped;
    // `clamped` is filled by NpsCommand::Measure and then passed to the calibration's record
    // fields.
    if (!NpsCommand::Measure(options.files, std::nullopt, settings, calibration, q.nps, clamped,
                             q.npsError))
        return;
    std::vector<Field> fields = NpsCommand::SpectrumFields(q.nps, options.pixelPitch, "");
    for (Field& f : calibration.RecordFields(&clamped))
        fields.push_back(std::move(f));
    q.npsRecord = JsonObject(fields);
    // With a pixel pitch in mm, the NPS curves are scaled by the pitch squared to DN² mm², as
    // --nps writes them; without one they stay per pixel².
    if (options.pixelPitch)
        q.npsScale = *options.pixelPitch * *options.pixelPitch;
}

// Values that are not finite after scaling become null, which JSON can hold where it cannot hold
// NaN or infinity.
std::string NumberList(const std::vector<double>& values, double scale = 1) {
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i)
        out += (i ? ", " : "") +
               (std::isfinite(values[i] * scale) ? Figure(values[i] * scale) : std::string("null"));
    return out + "]";
}

// The data block's "mtf" and "nps" members, each with its curve, when asked
// for; "" when neither was.
std::string QualityData(const Quality& q) {
    // Each member is written with a leading comma so it can be appended inside the data object; a
    // failed measurement becomes null plus an _error string.
    std::string d;
    if (q.mtfAsked) {
        if (q.mtfRecord.empty()) {
            d += ", \"mtf\": null, \"mtf_error\": " + JsonString(q.mtfError);
        } else {
            d += ", \"mtf\": " + q.mtfRecord +
                 ", \"mtf_curve\": {\"cycles_per_pixel\": " + NumberList(q.mtf.frequencies) +
                 ", \"mtf\": " + NumberList(q.mtf.mtf) + "}";
        }
    }
    if (q.npsAsked) {
        if (q.npsRecord.empty()) {
            d += ", \"nps\": null, \"nps_error\": " + JsonString(q.npsError);
        } else {
            d += ", \"nps\": " + q.npsRecord +
                 ", \"nps_curve\": {\"cycles_per_pixel\": " + NumberList(q.nps.frequencies) +
                 ", \"nps_horizontal\": " + NumberList(q.nps.horizontal, q.npsScale) +
                 ", \"nps_vertical\": " + NumberList(q.nps.vertical, q.npsScale) +
                 ", \"nps_radial\": " + NumberList(q.nps.radial, q.npsScale) + "}";
        }
    }
    return d;
}

// The plots of the MTF and NPS measured, for the page's plots.
std::string QualityPlots(const Quality& q, bool perMm) {
    // Each plot appears only when its record was made; a failed measurement is shown by
    // QualityTables instead.
    std::string h;
    if (!q.mtfRecord.empty())
        h += SvgPlot::Draw({"plot-mtf",
                            "MTF of the edge",
                            "cycles per pixel",
                            "MTF",
                            {{"MTF", "#1f77b4", q.mtf.frequencies, q.mtf.mtf, false}},
                            false});
    if (!q.npsRecord.empty()) {
        // The plotted NPS carries the same pitch-squared scale as the data block's curves.
        auto scaled = [&](const std::vector<double>& v) {
            std::vector<double> out = v;
            for (double& x : out)
                x *= q.npsScale;
            return out;
        };
        h += SvgPlot::Draw(
            {"plot-nps",
             "Noise power spectrum of the frames",
             "cycles per pixel",
             perMm ? "NPS (DN\u00b2 mm\u00b2)" : "NPS (DN\u00b2 pixel\u00b2)",
             {{"radial", "#1f77b4", q.nps.frequencies, scaled(q.nps.radial), false},
              {"horizontal", "#ff7f0e", q.nps.frequencies, scaled(q.nps.horizontal), false},
              {"vertical", "#2ca02c", q.nps.frequencies, scaled(q.nps.vertical), false}},
             true});
    }
    return h;
}

// Declared here because QualityTables uses it before its definition below.
std::string Row(const std::string& name, const std::string& value);

// The MTF's and the NPS's records as tables of their fields, or why not.
std::string QualityTables(const Quality& q) {
    std::string h;
    const struct {
        bool asked;
        const char* title;
        const std::string& record;
        const std::string& error;
    } parts[] = {{q.mtfAsked, "MTF of the edge (as --mtf)", q.mtfRecord, q.mtfError},
                 {q.npsAsked, "NPS of the frames (as --nps)", q.npsRecord, q.npsError}};
    for (const auto& part : parts) {
        if (!part.asked)
            continue;
        h += std::string("<h2>") + part.title + "</h2>\n<table>\n";
        JsonRecord r;
        std::string reason;
        // A record that is empty or does not parse shows a single none row with the error.
        if (part.record.empty() || !JsonRecord::Parse(part.record, r, reason)) {
            h += Row("none", Escape(part.error));
        } else {
            for (const auto& field : r.Fields())
                h += Row(field.first, Escape(field.second.text));
        }
        h += "</table>\n";
    }
    return h;
}

// Returns "" when the PNG cannot be encoded.
std::string PictureUri(const std::vector<uint8_t>& greys, int32_t width, int32_t height) {
    std::string png;
    std::string error;
    if (!PngWriter::EncodeGrey8(greys.data(), width, height, png, error))
        return "";
    return "data:image/png;base64," + ReportCommand::Base64(png);
}

// Returns "" when there are no tiles, leaving `key` unset.
std::string UniformityPicture(const Uniformity::Result& u, std::string& key) {
    if (u.tiles.empty())
        return "";
    double lo = u.tiles[0].signal;
    double hi = lo;
    for (const Uniformity::Tile& t : u.tiles) {
        lo = std::min(lo, t.signal);
        hi = std::max(hi, t.signal);
    }
    // Each tile becomes a square of `scale` pixels: 320 divided by the larger tile count, clamped
    // to 1..32. Example: 15 × 21 tiles give 320 / 21 = 15, a 225 × 315 picture; 5 × 5 tiles would
    // give 64, clamped to 32.
    const int32_t scale = std::max(1, std::min(32, kMapSide / std::max(u.tilesX, u.tilesY)));
    const int32_t width = u.tilesX * scale;
    const int32_t height = u.tilesY * scale;
    std::vector<uint8_t> greys(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const double s = u.tiles[static_cast<size_t>(y / scale) * u.tilesX + x / scale].signal;
            // Tile signals are stretched from the lowest (black) to the highest (white); when all
            // tiles are equal, every pixel is mid-grey 128.
            greys[static_cast<size_t>(y) * width + x] =
                hi > lo ? static_cast<uint8_t>(std::lround(255 * (s - lo) / (hi - lo))) : 128;
        }
    key = "black: the lowest tile signal, " + Figure(lo) + "; white: the highest, " + Figure(hi) +
          " (" + std::to_string(u.tilesX) + " x " + std::to_string(u.tilesY) + " tiles of " +
          std::to_string(u.tile) + " pixels)";
    return PictureUri(greys, width, height);
}

const char kStyle[] =
    "body{font-family:sans-serif;margin:2em;color:#222;max-width:1400px}"
    "h1{font-size:1.6em}h2{font-size:1.25em;margin-top:1.6em;border-bottom:1px solid #ccc}"
    "table{border-collapse:collapse;font-size:0.85em}"
    "td,th{border:1px solid #ccc;padding:2px 6px;text-align:right}"
    "th{background:#eee}td.t{text-align:left}"
    ".plots svg{margin:0 1em 1em 0;border:1px solid #ddd}"
    "img.map{image-rendering:pixelated;border:1px solid #888;max-width:100%}"
    "p.note{color:#555;font-size:0.9em}";

std::string Row(const std::string& name, const std::string& value) {
    return "<tr><th class=\"t\">" + Escape(name) + "</th><td class=\"t\">" + value + "</td></tr>\n";
}

// Items are joined by commas after UTF-8 repair and escaping; an empty list reads none.
std::string List(const std::vector<std::string>& items) {
    if (items.empty())
        return "none";
    std::string out;
    for (const std::string& i : items)
        out += (out.empty() ? "" : ", ") + Html(i);
    return out;
}

// The page's JSON data holds the program and version, the parameters, every frame's record and
// figures, the photon transfer or null, the histogram and the MTF and NPS members. The histogram
// is binned with the lowest, width and bins values Page computed, so the data and the plot agree.
std::string DataBlockText(const ReportCommand::Options& options, const std::vector<Frame>& frames,
                          const Transfer& transfer, const std::vector<uint64_t>& histogram,
                          size_t lowest, size_t width, size_t bins, const Quality& quality) {
    auto list = [](const std::vector<std::string>& items) {
        std::string out = "[";
        for (const std::string& i : items)
            out += (out.size() > 1 ? ", " : "") + JsonString(i);
        return out + "]";
    };
    auto number = [](const char* name, const std::string& text) {
        return Field{name, Field::kNumber, text};
    };
    std::vector<Field> parameters = {
        number("max_level", std::to_string(options.defects.maxLevel)),
        number("defect_kernel", std::to_string(options.defects.window)),
        number("over_factor", Figure(options.defects.overFactor)),
        number("under_factor", Figure(options.defects.underFactor)),
        options.defects.deviation ? number("deviation", Figure(*options.defects.deviation))
                                  : Field{"deviation", Field::kAbsent, ""},
        number("tile", std::to_string(options.tile)),
        number("border", std::to_string(options.border)),
        options.pixelPitch ? number("pixel_pitch_mm", Figure(*options.pixelPitch))
                           : Field{"pixel_pitch_mm", Field::kAbsent, ""},
    };
    // The closing brace is removed so the file lists can be added to the same object.
    std::string p = JsonObject(parameters);
    p.pop_back();
    p += ", \"dark_files\": " + list(options.darks) + ", \"flat_files\": " + list(options.flats) +
         ", \"records\": " + list(options.records) + ", \"arguments\": " + list(options.arguments) +
         "}";

    // The program name and version are string literals joined into the opening text.
    std::string d = "{\"program\": \"" DRV_PROGRAM_NAME "\", \"version\": \"" DRV_VERSION "\"";
    d += ", \"parameters\": " + p;
    d += ", \"frames\": [";
    for (size_t i = 0; i < frames.size(); ++i)
        d += (i ? ",\n" : "\n") + frames[i].record;
    d += "\n], \"frame_figures\": [";
    for (size_t i = 0; i < frames.size(); ++i)
        d += (i ? ",\n" : "\n") + JsonObject(FrameFigures(frames[i]));
    d += "\n], \"photon_transfer\": ";
    if (transfer.drawn) {
        d += "{\"summary\": " + JsonObject(PtcCommand::SummaryFields(transfer.result)) +
             ", \"pairs\": [";
        for (size_t i = 0; i < transfer.pairs.size(); ++i) {
            const PairRecord& pr = transfer.pairs[i];
            d += (i ? ",\n" : "\n") + JsonObject(PtcCommand::PairFields(
                                          i, pr.pathA, pr.pathB, pr.pair, transfer.pairs[0].pair,
                                          pr.exposure ? &*pr.exposure : nullptr,
                                          static_cast<bool>(transfer.result.inGainFit[i])));
        }
        d += "\n]}";
    } else {
        d += "null";
    }
    // Bins are summed as in Page's histogram loop; the last bin stops at level 65535.
    d += ", \"histogram\": {\"first_level\": " + std::to_string(lowest) +
         ", \"bin_width\": " + std::to_string(width) + ", \"counts\": [";
    for (size_t b = 0; b < bins; ++b) {
        uint64_t sum = 0;
        for (size_t level = lowest + b * width; level < lowest + (b + 1) * width && level < 65536;
             ++level)
            sum += histogram[level];
        d += (b ? ", " : "") + std::to_string(sum);
    }
    d += "]}";
    d += QualityData(quality);
    d += "}";
    // JSON has '<' only inside strings, where \u003c stands for it: no
    // path can then close the script element early.
    std::string safe;
    for (const char c : d)
        safe += c == '<' ? std::string("\\u003c") : std::string(1, c);
    return safe;
}

// Renders the whole page in a fixed order: method table, summary, quality tables, plots, pictures,
// frames table, then the data block. Frames that came from records count toward the totals but
// have no defect counts or uniformity.
std::string Page(const ReportCommand::Options& options, const std::vector<Frame>& frames,
                 const Transfer& transfer, const std::vector<uint64_t>& histogram,
                 const DefectPicture& defectPicture, const Frame* pictured,
                 const Quality& quality) {
    size_t fromRecords = 0;
    size_t failed = 0;
    for (const Frame& f : frames) {
        fromRecords += f.fromRecords;
        failed += f.failed;
    }
    std::string h = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                    "<title>Sensor report</title>\n<style>";
    h += kStyle;
    // The frame total counts every frame, whether read here or from records.
    h += "</style>\n</head>\n<body>\n<h1>Sensor report: " + std::to_string(frames.size()) +
         (frames.size() == 1 ? " frame" : " frames") + "</h1>\n";

    h += "<h2>What was measured and how</h2>\n<table>\n";
    h += Row("program", DRV_PROGRAM_NAME " " DRV_VERSION);
    std::string command;
    for (const std::string& a : options.arguments)
        command += (command.empty() ? "" : " ") + Html(a);
    h += Row("command line", "<code>" + command + "</code>");
    h += Row("frames", std::to_string(frames.size()) + " (" +
                           std::to_string(frames.size() - fromRecords) + " read here, " +
                           std::to_string(fromRecords) + " from records)");
    h += Row("records", List(options.records));
    h += Row("dark frames", List(options.darks));
    h += Row("flat frames", List(options.flats));
    // The method rows are built from this run's options, so the page records how its figures were
    // made.
    h += Row("statistics", "as <code>--stats --json</code>: levels, mean and SD (divisor n &minus; "
                           "1) of the whole rows, the detected threshold window");
    h += Row("maximum level",
             std::to_string(options.defects.maxLevel) + ": pixels at or above it are saturated");
    std::string defects = "reference: the median of the " + std::to_string(options.defects.window) +
                          " &times; " + std::to_string(options.defects.window) + " window; ";
    // With --deviation, a level distance from the window median replaces the over and under
    // factors in the rule shown.
    defects += options.defects.deviation
                   ? "over- and under-responding beyond " + Figure(*options.defects.deviation) +
                         " levels of it"
                   : "over-responding above " + Figure(options.defects.overFactor) +
                         " &times;, under-responding below " + Figure(options.defects.underFactor) +
                         " &times; the reference";
    h += Row("defects", defects + "; dead at 0; clusters 8-connected");
    std::string tiles = std::to_string(options.tile) + " pixels";
    if (options.pixelPitch)
        tiles += " (" + Figure(*options.pixelPitch * options.tile) + " mm at a pitch of " +
                 Figure(*options.pixelPitch) + " mm)";
    h += Row("uniformity",
             "AAPM TG-150: a border of " + std::to_string(options.border) +
                 " pixels left out, square tiles of " + tiles +
                 " from the top-left (partial tiles left out); per tile the signal (mean), "
                 "noise (SD, n &minus; 1) and SNR; global = (max &minus; min) / mean over the "
                 "tiles, local = the largest |tile &minus; mean of its 4-neighbours| / mean");
    h += Row("photon transfer",
             "EMVA 1288 (release 4) from pairs A, B: &mu; = (&Sigma;A + &Sigma;B) / 2N, "
             "&sigma;&sup2; = &Sigma;(A &minus; B)&sup2; / 2N &minus; (&mu;<sub>A</sub> &minus; "
             "&mu;<sub>B</sub>)&sup2; / 2; the first pair dark; the gain K the slope through the "
             "origin of &sigma;&sup2; &minus; &sigma;&sup2;<sub>dark</sub> against &mu; &minus; "
             "&mu;<sub>dark</sub> over the pairs above dark up to 70 % of the saturation (the "
             "pair of greatest variance)");
    h += "</table>\n";

    h += "<h2>Summary</h2>\n<table>\n";
    // The failed count includes frames read here that did not load and recorded frames with an
    // error.
    h += Row("frames that did not load", std::to_string(failed));
    double meanSum = 0;
    double sdSum = 0;
    size_t withMean = 0;
    uint64_t defectTotal = 0;
    size_t measured = 0;
    for (const Frame& f : frames) {
        // The series means are averaged only over frames whose record has both mean and sd, and
        // defects per frame only over frames measured here.
        if (f.facts.Number("mean") && f.facts.Number("sd")) {
            meanSum += *f.facts.Number("mean");
            sdSum += *f.facts.Number("sd");
            ++withMean;
        }
        if (f.measured) {
            ++measured;
            for (size_t c = 1; c < kDefectClasses; ++c)
                defectTotal += f.classCounts[c];
        }
    }
    if (withMean) {
        h += Row("mean level over the frames", Figure(meanSum / withMean));
        h += Row("mean SD over the frames", Figure(sdSum / withMean));
    }
    if (measured)
        h += Row("defect pixels per frame read", Figure(double(defectTotal) / measured));
    // Only the pictured frame, the first one read here, keeps its tiles and appears in the
    // uniformity summary.
    if (pictured && pictured->uniformity) {
        const Uniformity::Result& u = *pictured->uniformity;
        auto text = [](const std::optional<double>& v) { return v ? Figure(*v) : std::string(); };
        h += Row("uniformity of " + Html(pictured->path),
                 "signal " + text(u.signal.mean) + ", global " + text(u.signal.global) +
                     ", local " + text(u.signal.local) + "; noise " + text(u.noise.mean) +
                     "; SNR " + text(u.snr.mean));
    }
    if (transfer.drawn) {
        // Absent summary fields, such as linearity without exposures, get no row.
        for (const Field& f : PtcCommand::SummaryFields(transfer.result))
            if (f.kind != Field::kAbsent)
                h += Row(f.name, Escape(f.text));
    } else {
        h += Row("photon transfer",
                 transfer.why.empty()
                     ? std::string("none: give the frames as pairs (the dark pair first) or "
                                   "--ptc --json rows in --records")
                     : "none: " + Escape(transfer.why));
    }
    h += "</table>\n";
    h += QualityTables(quality);

    h += "<h2>Plots</h2>\n<div class=\"plots\">\n";
    SvgPlot::Series means{"mean", "#1f77b4", {}, {}, false};
    SvgPlot::Series sds{"SD of the frame", "#d62728", {}, {}, false};
    SvgPlot::Series tileNoise{"mean tile noise", "#2ca02c", {}, {}, false};
    // Frames are numbered from 1 along x; a frame without a figure gets NaN.
    for (size_t i = 0; i < frames.size(); ++i) {
        const double x = static_cast<double>(i + 1);
        means.x.push_back(x);
        means.y.push_back(frames[i].facts.Number("mean").value_or(NAN));
        sds.x.push_back(x);
        sds.y.push_back(frames[i].facts.Number("sd").value_or(NAN));
        tileNoise.x.push_back(x);
        const Frame& f = frames[i];
        tileNoise.y.push_back(f.uniformity && f.uniformity->noise.mean ? *f.uniformity->noise.mean
                                                                       : NAN);
    }
    // With one frame the series are drawn as points, since a single sample makes no line.
    if (frames.size() == 1) {
        means.points = true;
        sds.points = true;
        tileNoise.points = true;
    }
    h +=
        SvgPlot::Draw({"plot-mean", "Mean over the series", "frame", "mean level", {means}, false});
    h += SvgPlot::Draw(
        {"plot-noise", "Noise over the series", "frame", "levels", {sds, tileNoise}, false});

    size_t lowest = 0;
    size_t highest = 0;
    bool any = false;
    for (size_t level = 0; level < histogram.size(); ++level)
        if (histogram[level]) {
            if (!any)
                lowest = level;
            highest = level;
            any = true;
        }
    // width = floor(span / 512) + 1 keeps the number of bins at or under 512. Example: levels 100
    // to 4195 span 4095, giving a width of 8 and 4095 / 8 + 1 = 512 bins; a single level gives
    // width 1 and one bin; no counts give no bins.
    const size_t width = any ? (highest - lowest + kHistogramBins) / kHistogramBins : 1;
    const size_t bins = any ? (highest - lowest) / width + 1 : 0;
    SvgPlot::Series counts{"pixels", "#444444", {}, {}, false};
    for (size_t b = 0; b < bins; ++b) {
        uint64_t sum = 0;
        for (size_t level = lowest + b * width; level < lowest + (b + 1) * width && level < 65536;
             ++level)
            sum += histogram[level];
        counts.x.push_back(static_cast<double>(lowest + b * width));
        counts.y.push_back(static_cast<double>(sum));
    }
    h += SvgPlot::Draw({"plot-histogram",
                        "Histogram of the frames read (" + std::to_string(width) +
                            (width == 1 ? " level" : " levels") + " a bin)",
                        "level",
                        "pixels",
                        {counts},
                        true});
    // The photon transfer plot appears only when Analyse drew the transfer.
    if (transfer.drawn) {
        const PhotonTransfer::Pair& dark = transfer.pairs[0].pair;
        SvgPlot::Series fitted{"pairs of the gain fit", "#1f77b4", {}, {}, true};
        SvgPlot::Series others{"other pairs", "#ff7f0e", {}, {}, true};
        // The fitted line runs from 0 to the largest signal among the pairs of the gain fit, with
        // slope K; the dark pair (index 0) is not plotted.
        double reach = 0;
        for (size_t i = 1; i < transfer.pairs.size(); ++i) {
            const double x = transfer.pairs[i].pair.mean - dark.mean;
            const double y = transfer.pairs[i].pair.variance - dark.variance;
            SvgPlot::Series& s = transfer.result.inGainFit[i] ? fitted : others;
            s.x.push_back(x);
            s.y.push_back(y);
            if (transfer.result.inGainFit[i])
                reach = std::max(reach, x);
        }
        SvgPlot::Series line{"K = " + Figure(transfer.result.gain) + " DN/e\u2212",
                             "#2ca02c",
                             {0, reach},
                             {0, transfer.result.gain * reach},
                             false};
        h += SvgPlot::Draw({"plot-ptc",
                            "Photon transfer",
                            "mean \u2212 dark mean (DN)",
                            "temporal variance \u2212 dark (DN\u00b2)",
                            {fitted, others, line},
                            false});
    }
    h += QualityPlots(quality, static_cast<bool>(options.pixelPitch));
    h += "</div>\n";

    h += "<h2>Pictures</h2>\n";
    if (pictured && pictured->uniformity) {
        std::string key;
        const std::string uri = UniformityPicture(*pictured->uniformity, key);
        if (!uri.empty())
            h +=
                "<h3>Uniformity map of " + Html(pictured->path) +
                "</h3>\n<p><img class=\"map\" id=\"uniformity-map\" alt=\"uniformity map\" src=\"" +
                uri + "\"></p>\n<p class=\"note\">" + Escape(key) + "</p>\n";
    } else {
        h += "<p class=\"note\">No uniformity map: no frame was read here whole, or no tile "
             "fits.</p>\n";
    }
    // The defect map appears only when the pictured frame's map was built.
    if (pictured && !defectPicture.greys.empty()) {
        const std::string uri =
            PictureUri(defectPicture.greys, defectPicture.width, defectPicture.height);
        std::string key = "white: no defect";
        for (size_t c = 1; c < kDefectClasses; ++c)
            key += "; grey " + std::to_string(kDefectGreys[c]) + ": " + kDefectNames[c];
        h += "<h3>Defect map of " + Html(pictured->path) +
             "</h3>\n<p><img class=\"map\" id=\"defect-map\" alt=\"defect map\" src=\"" + uri +
             "\"></p>\n<p class=\"note\">" + Escape(key) + "</p>\n";
    }

    h += "<h2>Frames</h2>\n<table id=\"frames\">\n<tr><th>#</th><th>path</th><th>pixels</th>"
         "<th>width</th><th>min</th><th>max</th><th>mean</th><th>sd</th><th>zero</th>"
         "<th>at 65535</th><th>at or above max</th><th>defects</th><th>clusters</th>"
         "<th>signal</th><th>signal global</th><th>signal local</th><th>noise</th><th>SNR</th>"
         "<th>error</th></tr>\n";
    for (size_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        const JsonRecord& r = f.facts;
        h += "<tr><td>" + std::to_string(i + 1) + "</td><td class=\"t\">" + Escape(r.Text("path")) +
             "</td>";
        // These cells come from the record, so frames from records fill them too; a missing field
        // is an empty cell.
        for (const char* name :
             {"pixels", "width", "min", "max", "mean", "sd", "zero_pixels", "saturated_pixels"})
            h += Cell(r.Find(name));
        if (f.measured) {
            uint32_t defects = 0;
            for (size_t c = 1; c < kDefectClasses; ++c)
                defects += f.classCounts[c];
            h += "<td>" + std::to_string(f.atOrAboveMax) + "</td><td>" + std::to_string(defects) +
                 "</td><td>" + std::to_string(f.clusters) + "</td>";
        } else {
            h += "<td></td><td></td><td></td>";
        }
        // The uniformity cells are empty when the frame has no uniformity result: not read here,
        // or not measured.
        const Uniformity::Result* u = f.uniformity ? &*f.uniformity : nullptr;
        h += Cell(u ? u->signal.mean : std::nullopt);
        h += Cell(u ? u->signal.global : std::nullopt);
        h += Cell(u ? u->signal.local : std::nullopt);
        h += Cell(u ? u->noise.mean : std::nullopt);
        h += Cell(u ? u->snr.mean : std::nullopt);
        h += "<td class=\"t\">" + Escape(r.Text("error")) + "</td></tr>\n";
    }
    h += "</table>\n";

    // The data block comes last; DataBlock reads it back by its tags.
    h += kDataOpen;
    h += DataBlockText(options, frames, transfer, histogram, lowest, width, bins, quality);
    h += kDataClose;
    h += "\n</body>\n</html>\n";
    return h;
}

} // namespace

// Standard base64 with padding: each 3 bytes become 4 characters, and a final 1 or 2 bytes become
// 2 or 3 characters padded with = to 4. Example: "Ma" gives TWE=.
std::string ReportCommand::Base64(const std::string& bytes) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 |
                           uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const uint32_t v =
            uint32_t(uint8_t(bytes[i])) << 16 | (two ? uint32_t(uint8_t(bytes[i + 1])) << 8 : 0);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += two ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Returns the text between kDataOpen and the first kDataClose after it; empty when either tag is
// missing.
std::string ReportCommand::DataBlock(const std::string& html) {
    const size_t open = html.find(kDataOpen);
    if (open == std::string::npos)
        return "";
    // sizeof counts the array's terminating NUL, hence the -1.
    const size_t start = open + sizeof kDataOpen - 1;
    const size_t close = html.find(kDataClose, start);
    return close == std::string::npos ? "" : html.substr(start, close - start);
}

ReportCommand::Outcome ReportCommand::Run(const Options& options, std::FILE* progress,
                                          std::string& error) {
    try {
        // Every input, the edge frame included, is compared with OUT before anything is read.
        std::vector<std::string> inputs = options.files;
        inputs.insert(inputs.end(), options.records.begin(), options.records.end());
        inputs.insert(inputs.end(), options.darks.begin(), options.darks.end());
        inputs.insert(inputs.end(), options.flats.begin(), options.flats.end());
        if (!options.edge.empty())
            inputs.push_back(options.edge);
        for (const std::string& input : inputs)
            if (SameFile(input, options.output)) {
                error = "refusing to replace " + options.output + ": it is one of the inputs";
                return Outcome::kNotWritten;
            }

        std::map<std::string, Frame> recorded;
        Transfer transfer;
        // Records from all files go into one map by path, so a later file's record of a path
        // replaces an earlier one; pair rows are collected in file order.
        for (const std::string& path : options.records)
            if (!ReadRecords(path, recorded, transfer.pairs, error))
                return Outcome::kNotWritten;

        std::vector<Frame> frames;
        // Without FILEs, the frames are the recorded ones in path order. With FILEs, each FILE
        // takes its record when one exists, and is then not read again.
        if (options.files.empty()) {
            for (auto& entry : recorded)
                frames.push_back(std::move(entry.second));
        } else {
            for (const std::string& path : options.files) {
                auto found = recorded.find(path);
                Frame f;
                if (found != recorded.end())
                    f = found->second;
                f.path = path;
                frames.push_back(std::move(f));
            }
        }
        if (frames.empty()) {
            error = "no frame to report: give FILEs, or --records with --stats --json records";
            return Outcome::kNotWritten;
        }

        // Pair records (each part of a split run repeats the dark pair) are
        // taken once each and ordered by their mean, the dark pair first.
        std::sort(
            transfer.pairs.begin(), transfer.pairs.end(),
            [](const PairRecord& a, const PairRecord& b) { return a.pair.mean < b.pair.mean; });
        // std::unique removes only adjacent duplicates, and the sort by mean brings identical pair
        // rows repeated across records next to each other.
        transfer.pairs.erase(std::unique(transfer.pairs.begin(), transfer.pairs.end(),
                                         [](const PairRecord& a, const PairRecord& b) {
                                             return a.pathA == b.pathA && a.pathB == b.pathB;
                                         }),
                             transfer.pairs.end());

        std::vector<size_t> toRead;
        for (size_t i = 0; i < frames.size(); ++i)
            if (!frames[i].fromRecords)
                toRead.push_back(i);
        const Calibration none;
        // Without options.calibration, a default-constructed Calibration is used.
        const Calibration& calibration = options.calibration ? *options.calibration : none;
        // A FILE list of pairs is a photon transfer series when no record
        // gives one and the frames are as read: a correction takes the
        // dark level out that the transfer is measured from.
        const bool pairsFromFiles = transfer.pairs.empty() && !calibration.Active() &&
                                    toRead.size() == frames.size() && frames.size() >= 4 &&
                                    frames.size() % 2 == 0;
        // Pair jobs read two consecutive frames each. Since every frame is read here, toRead[i] is
        // i and job p holds frames 2p and 2p+1. Example: 6 FILEs give 3 jobs, the first being the
        // dark pair.
        const size_t group = pairsFromFiles ? 2 : 1;
        const size_t jobs = (toRead.size() + group - 1) / group;
        // The pictured frame is the first one read here; frames.size() means none, when every
        // frame came from records.
        const size_t pictured = toRead.empty() ? frames.size() : toRead[0];
        DefectPicture defectPicture;
        std::vector<PhotonTransfer::Pair> filePairs(pairsFromFiles ? jobs : 0);
        std::vector<std::string> pairFailures(filePairs.size());

        const size_t workers = OrderedPool::Workers(jobs, options.threads);
        std::vector<std::unique_ptr<Worker>> held(workers);
        auto job = [&](size_t index, size_t worker) {
            OrderedPool::Result result;
            try {
                // A worker is made, with its 65536-level histogram zeroed, on its first job only.
                if (!held[worker]) {
                    held[worker] = std::make_unique<Worker>();
                    held[worker]->histogram.assign(65536, 0);
                }
                Worker& w = *held[worker];
                for (size_t k = 0; k < group; ++k) {
                    const size_t i = toRead[index * group + k];
                    // Reader k keeps frame k of the group, so both frames of a pair are held for
                    // MeasurePair.
                    ReadFrame(options, calibration, w.readers[k], w, frames[i],
                              i == pictured ? &defectPicture : nullptr);
                }
                if (pairsFromFiles) {
                    std::string reason;
                    // A pair fails when either frame failed to load or MeasurePair refuses it; the
                    // message falls back to "a frame did not load" when there is no reason.
                    if (frames[2 * index].failed || frames[2 * index + 1].failed ||
                        !PhotonTransfer::MeasurePair(
                            PixelSpan::Of(w.readers[0]), PixelSpan::Of(w.readers[1]), nullptr,
                            options.defects.maxLevel, filePairs[index], reason))
                        pairFailures[index] =
                            "pair " + std::to_string(index) + ": " +
                            (reason.empty() ? std::string("a frame did not load") : reason);
                }
            } catch (const std::bad_alloc&) {
                // Out of memory marks every frame of the job failed with a failed record, parsed
                // back like any other, so the page still lists it.
                BatchStatistics::Extras failedExtras;
                failedExtras.calibration = options.calibration;
                for (size_t k = 0; k < group; ++k) {
                    Frame& f = frames[toRead[index * group + k]];
                    f.failed = true;
                    f.measured = false;
                    f.record =
                        ImageFacts::FailedRecord(ImageFacts::Format::kJson, f.path, "out of memory",
                                                 false, BatchStatistics::ExtraFields(failedExtras));
                    f.record.pop_back();
                    std::string reason;
                    JsonRecord::Parse(f.record, f.facts, reason);
                }
            }
            return result;
        };
        // Progress is shown only when `progress` is a terminal, so redirected output gets no
        // carriage returns.
        const bool showProgress = progress && isatty(fileno(progress));
        size_t done = 0;
        auto emit = [&](OrderedPool::Result&) {
            // The count advances by the group size, capped at the number of frames to read, and
            // the line is redrawn in place.
            done = std::min(toRead.size(), done + group);
            if (showProgress) {
                std::fprintf(progress, "\rreport: %zu of %zu frames read", done, toRead.size());
                std::fflush(progress);
            }
        };
        OrderedPool::Run(jobs, workers, job, emit);
        if (showProgress && jobs > 0)
            std::fputc('\n', progress);

        // Pairs read here join the transfer only when all of them were measured and share the dark
        // pair's region; otherwise the first failure explains the missing plot.
        if (pairsFromFiles) {
            bool allPairs = true;
            for (size_t p = 0; p < filePairs.size(); ++p) {
                allPairs = allPairs && pairFailures[p].empty();
                if (allPairs && filePairs[p].region != filePairs[0].region) {
                    pairFailures[p] = "pairs of different sizes";
                    allPairs = false;
                }
            }
            if (allPairs) {
                for (size_t p = 0; p < filePairs.size(); ++p)
                    transfer.pairs.push_back(
                        PairRecord{frames[2 * p].path, frames[2 * p + 1].path, filePairs[p], {}});
            } else {
                for (const std::string& f : pairFailures)
                    if (!f.empty()) {
                        transfer.why = f;
                        break;
                    }
            }
        }
        Analyse(transfer);

        // The per-worker histograms are summed into one histogram over all frames read.
        std::vector<uint64_t> histogram(65536, 0);
        for (const auto& w : held)
            if (w)
                for (size_t level = 0; level < histogram.size(); ++level)
                    histogram[level] += w->histogram[level];

        // MTF and NPS are measured after the frames, on their own readers, with the same
        // references.
        Quality quality;
        if (!options.edge.empty())
            MeasureEdge(options, calibration, quality);
        if (options.npsRoi > 0)
            MeasureSpectrum(options, calibration, quality);

        const std::string html =
            Page(options, frames, transfer, histogram, defectPicture,
                 pictured < frames.size() ? &frames[pictured] : nullptr, quality);
        AtomicFile file(options.output);
        if (!file.Open() || !file.Write(html) || !file.Commit()) {
            error = "cannot write " + options.output + ": " + file.Error();
            return Outcome::kNotWritten;
        }
        // The page is written first. A failed frame, MTF or NPS then makes the outcome kFailed
        // with the first such reason, while any error before the write gives kNotWritten.
        for (const Frame& f : frames)
            if (f.failed) {
                error = f.path + ": " + f.facts.Text("error");
                return Outcome::kFailed;
            }
        if (quality.mtfAsked && quality.mtfRecord.empty()) {
            error = "--edge: " + quality.mtfError;
            return Outcome::kFailed;
        }
        if (quality.npsAsked && quality.npsRecord.empty()) {
            error = "--roi: " + quality.npsError;
            return Outcome::kFailed;
        }
        return Outcome::kDone;
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return Outcome::kNotWritten;
    }
}
