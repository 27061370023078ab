/*
 * Carries out the noise power spectrum command. Run first asks QualityOutput whether the output
 * may be replaced. Measure then loads each flat through the calibration references and hands their
 * pixel spans to NoisePowerSpectrum::Measure over one area. Table turns the result into CSV rows
 * written whole to the output, and SpectrumFields turns it into the summary record that
 * Calibration::WriteSummary prints with the summed clamped-pixel counts. Nothing reaches the
 * output file or `out` until every frame has loaded and the spectrum is measured, and running out
 * of memory anywhere becomes an "out of memory" error rather than an exception.
 */
#include "NpsCommand.h"

#include <memory>
#include <new>
#include <utility>

#include "Calibration.h"
#include "CsvWriter.h"
#include "DentalRAWReader.h"
#include "MeasurementRow.h"
#include "PixelSpan.h"
#include "QualityOutput.h"

using QualityOutput::Number;
using QualityOutput::Text;
using QualityOutput::Whole;

const char NpsCommand::kCsvHeader[] =
    "cycles_per_pixel,cycles_per_mm,nps_horizontal,nps_vertical,nps_radial,nnps_horizontal,"
    "nnps_vertical,nnps_radial\n";

bool NpsCommand::Measure(const std::vector<std::string>& flats,
                         const std::optional<ImageRegion>& region,
                         const NoisePowerSpectrum::Settings& settings,
                         const Calibration& calibration, NoisePowerSpectrum& out,
                         CorrectedFrame& clamped, std::string& error) {
    try {
        // Each reader is held by unique_ptr, so it stays alive and at one address while the vector
        // grows, for as long as the spans built from it are used below.
        std::vector<std::unique_ptr<DentalRAWReader>> readers;
        std::vector<PixelSpan> spans;
        CorrectedFrame frame;
        for (const std::string& path : flats) {
            readers.push_back(std::make_unique<DentalRAWReader>());
            // One CorrectedFrame is reused for every flat, so its clamped counts are added to
            // `clamped` right after each load, before the next load reuses it.
            if (!QualityOutput::Load(path, calibration, *readers.back(), frame, error))
                return false;
            clamped.clampedLow += frame.clampedLow;
            clamped.clampedHigh += frame.clampedHigh;
            spans.push_back(PixelSpan::Of(*readers.back()));
            // Each flat's width is compared with the first flat's. A mismatch stops with an error
            // naming both files, e.g. "b.raw: its width (1000) differs from a.raw's (1200)".
            if (spans.back().width != spans.front().width) {
                error = path + ": its width (" + std::to_string(spans.back().width) +
                        ") differs from " + flats.front() + "'s (" +
                        std::to_string(spans.front().width) + ")";
                return false;
            }
        }
        // Without a region the area is the whole first frame, from (0, 0).
        const ImageRegion area =
            region ? *region : ImageRegion{0, 0, spans[0].width, spans[0].height};
        std::string reason;
        if (!NoisePowerSpectrum::Measure(spans, area, settings, out, reason)) {
            // The spectrum is measured over all flats at once, so a failure names the first flat
            // alone, or that flat "and the other flats".
            error =
                (flats.size() == 1 ? flats[0] : flats[0] + " and the other flats") + ": " + reason;
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return false;
    }
}

std::vector<ImageFacts::Field> NpsCommand::SpectrumFields(const NoisePowerSpectrum& nps,
                                                          std::optional<double> pitch,
                                                          const char* prefix) {
    const NoisePowerSpectrum::Settings& s = nps.settings;
    std::vector<std::string> departures;
    // Each setting unlike IEC 62220-1-1 adds a phrase to `departures`: --roi 128 gives "ROI of 128
    // pixels (the standard's 256)".
    if (s.roiSize != kStandardRoiSize)
        departures.push_back("ROI of " + std::to_string(s.roiSize) + " pixels (the standard's " +
                             std::to_string(kStandardRoiSize) + ")");
    if (s.overlap != 0.5)
        departures.push_back("ROIs overlap by " + MeasurementRow::Figure(s.overlap) +
                             " (the standard's 0.5)");
    if (s.fitOrder != 2)
        departures.push_back("a trend of order " + std::to_string(s.fitOrder) +
                             " (the standard's 2)");
    if (s.detrend == NoisePowerSpectrum::Detrend::kRoi)
        departures.push_back("the trend fitted per ROI (the standard's over the area)");
    if (pitch) {
        // The area in mm is its pixel size times the pitch. For example, 1000 x 1504 pixels at 0.1
        // mm give 100 x 150.4 mm; the width falls short of 125 mm, so the area is reported.
        const double w = nps.area.width * *pitch, h = nps.area.height * *pitch;
        if (w < kStandardAreaMm || h < kStandardAreaMm)
            departures.push_back("an area of " + MeasurementRow::Figure(w) + " x " +
                                 MeasurementRow::Figure(h) + " mm (the standard's 125 x 125 mm)");
    } else {
        // Without a pitch no area in mm can be checked, so the departure recorded is the missing
        // pitch itself.
        departures.push_back("no pixel pitch: NPS per pixel^2, frequencies per pixel");
    }
    std::string departed;
    for (const std::string& d : departures)
        departed += (departed.empty() ? "" : "; ") + d;
    const std::string p = prefix;
    std::vector<ImageFacts::Field> fields = {
        Whole("frames", nps.frames),      Whole("rois", nps.rois),
        Whole("roi_size", s.roiSize),     Number("mean", nps.mean),
        Number("variance", nps.variance), Number("nps_integral", nps.integral),
    };
    // The area's four field names take `prefix`: "area_" yields area_x .. area_height, while ""
    // yields x .. height. Their values are written as whole numbers.
    const std::string names[4] = {p + "x", p + "y", p + "width", p + "height"};
    const int32_t values[4] = {nps.area.x, nps.area.y, nps.area.width, nps.area.height};
    for (int i = 0; i < 4; ++i)
        fields.push_back(
            ImageFacts::Field{names[i], ImageFacts::Field::kNumber, std::to_string(values[i])});
    fields.push_back(Number("pixel_pitch_mm", pitch));
    fields.push_back(Text("nps_unit", pitch ? "DN^2 mm^2" : "DN^2 pixel^2"));
    fields.push_back(Number("overlap", s.overlap));
    fields.push_back(Whole("fit_order", s.fitOrder));
    fields.push_back(Text("detrend", NoisePowerSpectrum::DetrendName(s.detrend)));
    fields.push_back(Whole("cut_half_width", s.cutHalfWidth));
    // No window is applied to the ROIs, so this field is fixed.
    fields.push_back(Text("nps_window", "none"));
    fields.push_back(Text("departures", departed));
    return fields;
}

std::string NpsCommand::Table(const NoisePowerSpectrum& nps, std::optional<double> pitch) {
    // `area` turns per-pixel^2 values into mm^2: a pitch of 0.1 mm scales them by 0.01. Without a
    // pitch it is 1, and values stay per pixel^2.
    const double area = pitch ? *pitch * *pitch : 1.0;
    // NNPS divides by the squared mean. With mean 1000 and pitch 0.1, each value is multiplied by
    // 0.01 / 1e6 = 1e-8. A zero mean gives zeros instead of a division by zero.
    const double normalised = nps.mean != 0 ? area / (nps.mean * nps.mean) : 0;
    std::string table = kCsvHeader;
    for (size_t k = 0; k < nps.frequencies.size(); ++k) {
        const double f = nps.frequencies[k];
        table += QualityOutput::Cell(f) + ',';
        // Without a pitch the cycles_per_mm cell is left empty, but the next comma still follows,
        // so every row keeps eight columns.
        if (pitch)
            table += QualityOutput::Cell(f / *pitch);
        // The three cuts are read at the same index k as the frequency, first as NPS and then, in
        // the same order, as NNPS, matching kCsvHeader.
        for (const std::vector<double>* cut : {&nps.horizontal, &nps.vertical, &nps.radial})
            table += ',' + QualityOutput::Cell((*cut)[k] * area);
        for (const std::vector<double>* cut : {&nps.horizontal, &nps.vertical, &nps.radial})
            table += ',' + QualityOutput::Cell((*cut)[k] * normalised);
        table += '\n';
    }
    return table;
}

bool NpsCommand::Run(const Request& request, const Calibration& calibration,
                     ImageFacts::Format format, std::FILE* out, std::string& error) {
    std::string reason;
    // This is checked before any frame is read, so a refused output costs no loading and leaves
    // the file as it was.
    if (!QualityOutput::MayReplace(request.flats, request.output, kCsvHeader, reason)) {
        error = "refusing to replace " + request.output + ": " + reason;
        return false;
    }
    try {
        NoisePowerSpectrum nps;
        CorrectedFrame clamped;
        if (!Measure(request.flats, request.region, request.settings, calibration, nps, clamped,
                     error))
            return false;
        // The table is written before the summary, so a summary appears on `out` only when the
        // table file was written.
        if (!CsvWriter::WriteText(request.output, Table(nps, request.pitch), reason)) {
            error = "cannot write " + request.output + ": " + reason;
            return false;
        }
        return calibration.WriteSummary(out, format, SpectrumFields(nps, request.pitch, ""),
                                        &clamped, error);
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return false;
    }
}
