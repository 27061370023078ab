/*
 * Measures the DQE from one edge frame and a set of flat frames and writes it as a CSV table and a
 * summary record. The steps run in order: refuse an unsafe output, measure the edge MTF, then the
 * flats' noise power spectrum, then combine the two in DetectiveQuantumEfficiency::Compute. Only
 * after that are the table and the record written. The CorrectedFrame `clamped` is filled by the
 * edge load and handed on to the NPS measure and then to WriteSummary.
 */
#include "DqeCommand.h"

#include <new>
#include <utility>

#include "Calibration.h"
#include "CsvWriter.h"
#include "DentalRAWReader.h"
#include "DetectiveQuantumEfficiency.h"
#include "MtfCommand.h"
#include "NpsCommand.h"
#include "PixelSpan.h"
#include "QualityOutput.h"

using QualityOutput::Cell;
using QualityOutput::Number;
using QualityOutput::Text;

const char DqeCommand::kCsvHeader[] = "cycles_per_pixel,cycles_per_mm,mtf,nnps,dqe\n";

bool DqeCommand::Run(const Request& request, const Calibration& calibration,
                     ImageFacts::Format format, std::FILE* out, std::string& error) {
    std::string reason;
    // The edge and every flat are listed, so the output can never replace a frame this call reads.
    std::vector<std::string> inputs = request.flats;
    inputs.push_back(request.edge);
    if (!QualityOutput::MayReplace(inputs, request.output, kCsvHeader, reason)) {
        error = "refusing to replace " + request.output + ": " + reason;
        return false;
    }
    try {
        CorrectedFrame clamped;
        EdgeMtf mtf;
        {
            DentalRAWReader reader;
            if (!QualityOutput::Load(request.edge, calibration, reader, clamped, error))
                return false;
            const PixelSpan image = PixelSpan::Of(reader);
            // Without an edge region the MTF spans the whole image, from (0, 0) to the span's
            // width and height.
            const ImageRegion region = request.edgeRegion
                                           ? *request.edgeRegion
                                           : ImageRegion{0, 0, image.width, image.height};
            if (!EdgeMtf::Measure(image, region, request.mtfSettings, mtf, reason)) {
                error = request.edge + ": " + reason;
                return false;
            }
        }
        NoisePowerSpectrum nps;
        if (!NpsCommand::Measure(request.flats, request.region, request.npsSettings, calibration,
                                 nps, clamped, error))
            return false;
        DetectiveQuantumEfficiency dqe;
        if (!DetectiveQuantumEfficiency::Compute(mtf, nps, request.q, request.pitch, dqe, reason)) {
            // A Compute failure is reported against the first flat, which assumes at least one
            // flat was given.
            error = request.flats[0] + ": " + reason;
            return false;
        }
        std::string table = kCsvHeader;
        // Each row divides cycles per pixel by the pitch in mm: for example, 0.25 cycles per pixel
        // at 0.05 mm gives 5 cycles per mm.
        for (size_t k = 0; k < dqe.frequencies.size(); ++k)
            table += Cell(dqe.frequencies[k]) + ',' + Cell(dqe.frequencies[k] / request.pitch) +
                     ',' + Cell(dqe.mtf[k]) + ',' + Cell(dqe.nnps[k]) + ',' + Cell(dqe.dqe[k]) +
                     '\n';
        // The table is built whole before this single write, so a failure at any earlier step
        // leaves the output untouched.
        if (!CsvWriter::WriteText(request.output, table, reason)) {
            error = "cannot write " + request.output + ": " + reason;
            return false;
        }
        std::vector<ImageFacts::Field> fields = {Text("edge_path", request.edge)};
        for (ImageFacts::Field& f : MtfCommand::EdgeFields(mtf, request.pitch))
            if (f.name != "pixel_pitch_mm")
                fields.push_back(std::move(f));
        for (ImageFacts::Field& f : NpsCommand::SpectrumFields(nps, request.pitch, "area_"))
            fields.push_back(std::move(f));
        fields.push_back(Number("q_per_mm2", request.q));
        // A vertical edge records a horizontal NNPS cut, and any other direction records a
        // vertical one.
        fields.push_back(Text("nnps_cut", mtf.edge.direction == SlantedEdge::Direction::kVertical
                                              ? "horizontal"
                                              : "vertical"));
        for (ImageFacts::Field& f : MtfCommand::SettingsFields(request.mtfSettings))
            fields.push_back(std::move(f));
        return calibration.WriteSummary(out, format, std::move(fields), &clamped, error);
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return false;
    }
}
