/*
 * Implements --mtf. Run refuses an output it may not replace, then loads and corrects the file and
 * measures the edge's MTF over the region. It writes the CSV table before the summary record, so a
 * record is written only after its table has been. Table, EdgeFields and SettingsFields build
 * these pieces separately, so the same table and fields can also be produced outside Run.
 */
#include "MtfCommand.h"

#include <new>
#include <utility>
#include <vector>

#include "Calibration.h"
#include "CsvWriter.h"
#include "DentalRAWReader.h"
#include "PixelSpan.h"
#include "QualityOutput.h"

using QualityOutput::Number;
using QualityOutput::Text;
using QualityOutput::Whole;

namespace {

// Absent when either the frequency or the pitch is absent. For example, 0.25 cycles per pixel at
// 0.02 mm per pixel gives 12.5 cycles per mm.
std::optional<double> PerMm(std::optional<double> cyclesPerPixel, std::optional<double> pitch) {
    if (!cyclesPerPixel || !pitch)
        return std::nullopt;
    return *cyclesPerPixel / *pitch;
}

} // namespace

const char MtfCommand::kCsvHeader[] = "cycles_per_pixel,cycles_per_mm,mtf\n";

std::string MtfCommand::Table(const EdgeMtf& mtf, std::optional<double> pitch) {
    std::string table = kCsvHeader;
    for (size_t k = 0; k < mtf.frequencies.size(); ++k) {
        const double f = mtf.frequencies[k];
        // One row per sample. For f = 0.5 and a pitch of 0.02 the row begins "0.5,25,". Without a
        // pitch the middle cell is empty.
        table += QualityOutput::Cell(f) + ',' +
                 QualityOutput::Cell(pitch ? std::optional<double>(f / *pitch) : std::nullopt) +
                 ',' + QualityOutput::Cell(mtf.mtf[k]) + '\n';
    }
    return table;
}

std::vector<ImageFacts::Field> MtfCommand::EdgeFields(const EdgeMtf& mtf,
                                                      std::optional<double> pitch) {
    const SlantedEdge& e = mtf.edge;
    return {
        Whole("x", e.region.x),
        Whole("y", e.region.y),
        Whole("width", e.region.width),
        Whole("height", e.region.height),
        Text("edge", e.direction == SlantedEdge::Direction::kVertical ? "vertical" : "horizontal"),
        Number("angle_degrees", e.angleDegrees),
        Number("mtf50_cycles_per_pixel", mtf.mtf50),
        Number("mtf10_cycles_per_pixel", mtf.mtf10),
        Number("mtf_at_nyquist", mtf.mtfAtNyquist),
        Number("mtf50_cycles_per_mm", PerMm(mtf.mtf50, pitch)),
        Number("mtf10_cycles_per_mm", PerMm(mtf.mtf10, pitch)),
        Number("pixel_pitch_mm", pitch),
        Text("polarity", e.polarity > 0 ? "rising" : "falling"),
        Whole("lines_fitted", e.rowsFitted),
        Number("esf_half_width_pixels", mtf.halfWidth),
        Number("esf_rise_pixels", mtf.rise),
        Number("window_half_width_pixels", mtf.windowHalfWidth),
        Whole("empty_bins", mtf.emptyBins),
    };
}

std::vector<ImageFacts::Field> MtfCommand::SettingsFields(const EdgeMtf::Settings& s) {
    return {
        Number("bin_width_pixels", s.binWidth),
        Number("esf_max_half_width_pixels", s.esfHalfWidth),
        Text("window", EdgeMtf::WindowName(s.window)),
        Number("window_rises", s.windowRises),
        Number("tukey_alpha", s.tukeyAlpha),
        Number("centroid_half_width_pixels", s.centroidHalfWidth),
        Text("derivative_correction", s.derivativeCorrection ? "yes" : "no"),
        Text("bin_correction", s.binCorrection ? "yes" : "no"),
    };
}

bool MtfCommand::Run(const Request& request, const Calibration& calibration,
                     ImageFacts::Format format, std::FILE* out, std::string& error) {
    std::string reason;
    // The input is passed as the only file the output must not be. kCsvHeader lets an existing
    // output be replaced only if it is already such a table.
    if (!QualityOutput::MayReplace({request.input}, request.output, kCsvHeader, reason)) {
        error = "refusing to replace " + request.output + ": " + reason;
        return false;
    }
    try {
        DentalRAWReader reader;
        CorrectedFrame frame;
        if (!QualityOutput::Load(request.input, calibration, reader, frame, error))
            return false;
        const PixelSpan image = PixelSpan::Of(reader);
        // Without a region the whole loaded image is measured.
        const ImageRegion region =
            request.region ? *request.region : ImageRegion{0, 0, image.width, image.height};
        EdgeMtf mtf;
        if (!EdgeMtf::Measure(image, region, request.settings, mtf, reason)) {
            error = request.input + ": " + reason;
            return false;
        }
        // A failed measurement returns before this point, so the old table stays as it was.
        if (!CsvWriter::WriteText(request.output, Table(mtf, request.pitch), reason)) {
            error = "cannot write " + request.output + ": " + reason;
            return false;
        }
        // The field order is path, then the edge's fields, then the settings, matching the
        // record's documented columns. WriteSummary adds the correction's fields after them.
        std::vector<ImageFacts::Field> fields = {Text("path", request.input)};
        for (ImageFacts::Field& f : EdgeFields(mtf, request.pitch))
            fields.push_back(std::move(f));
        for (ImageFacts::Field& f : SettingsFields(request.settings))
            fields.push_back(std::move(f));
        return calibration.WriteSummary(out, format, std::move(fields), &frame, error);
    } catch (const std::bad_alloc&) {
        error = request.input + ": out of memory";
        return false;
    }
}
