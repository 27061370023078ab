/*
 * Writes a one-dimensional profile of a capture as an "index,value" CSV. Run first checks that the
 * output name may be replaced and that it is not the capture or any --dark or --flat frame.
 * Measure then loads and calibrates the file and takes a line, row or column profile, optionally
 * against a difference frame. The text is built in memory and handed to CsvWriter.
 */
#include "ProfileExport.h"

#include <cmath>
#include <new>
#include <vector>

#include "Calibration.h"
#include "CsvWriter.h"
#include "DentalRAWReader.h"
#include "DifferenceFrame.h"
#include "FrameDifference.h"
#include "ImageFacts.h"
#include "MeasurementRow.h"
#include "OutputTarget.h"
#include "PixelSpan.h"
#include "Profiles.h"

namespace {

// Ends with its line break, unlike the header given to MayReplaceCsv, which is compared without
// one.
const char kHeader[] = "index,value\n";

// Fills `profile`, or sets `error` without the file name and returns false. The caller adds the
// name.
bool Measure(const CommandLineOptions& options, const Calibration& calibration,
             const DifferenceFrame* difference, std::vector<double>& profile, std::string& error) {
    using Profile = CommandLineOptions::Profile;
    DentalRAWReader reader;
    CorrectedFrame frame;
    // The calibration decides which dark and flat corrections are applied. A default-constructed
    // one is passed when there is none.
    if (!calibration.Load(options.files[0], reader, frame, error))
        return false;
    const PixelSpan image = PixelSpan::Of(reader);
    if (image.empty()) {
        error = "no whole row of pixels (an image has 1504 rows)";
        return false;
    }
    PixelSpan subtracted;
    if (difference) {
        subtracted = difference->Span();
        // The subtracted frame must match the image's dimensions before any profile pairs their
        // pixels.
        if (!FrameDifference::SameSize(image, subtracted, error))
            return false;
    }
    if (options.profile == Profile::kLine) {
        const double* l = options.line;
        const double dx = l[2] - l[0];
        const double dy = l[3] - l[1];
        // The line's length, by Pythagoras: from (0,0) to (3,4) it is 5 pixels. It is compared
        // with the longest line the image can hold.
        const double length = std::sqrt(dx * dx + dy * dy);
        if (length > Profiles::LongestLine(image)) {
            error = "the line is " + MeasurementRow::Figure(length) +
                    " pixels long, longer than the image's diagonal (" +
                    MeasurementRow::Figure(Profiles::LongestLine(image)) + ")";
            return false;
        }
        profile = difference
                      ? FrameDifference::LineProfile(image, subtracted, l[0], l[1], l[2], l[3])
                      : Profiles::LineProfile(image, l[0], l[1], l[2], l[3]);
    } else {
        // Without --region, the whole image is profiled.
        const ImageRegion region =
            options.regionGiven ? options.region : ImageRegion{0, 0, image.width, image.height};
        ImageRegion clipped;
        // ClipTo fails when no part of the region lies within the image. Otherwise `clipped` is
        // the overlapping part.
        if (!region.ClipTo(image.width, image.height, clipped)) {
            error = "the region lies outside the image (" + std::to_string(image.width) + " x " +
                    std::to_string(image.height) + ")";
            return false;
        }
        const bool rows = options.profile == Profile::kRows;
        if (difference)
            profile = rows ? FrameDifference::RowProfile(image, subtracted, clipped)
                           : FrameDifference::ColumnProfile(image, subtracted, clipped);
        else
            profile = rows ? Profiles::RowProfile(image, clipped)
                           : Profiles::ColumnProfile(image, clipped);
    }
    // An empty profile is taken to mean its allocation failed.
    if (profile.empty()) {
        error = "out of memory";
        return false;
    }
    return true;
}

} // namespace

bool ProfileExport::Run(const CommandLineOptions& options, std::string& error) {
    return Run(options, nullptr, nullptr, error);
}

// Either pointer may be null: no calibration means the default one, and no difference means plain
// profiles.
bool ProfileExport::Run(const CommandLineOptions& options, const Calibration* calibration,
                        const DifferenceFrame* difference, std::string& error) {
    const Calibration none;
    const std::string& input = options.files[0];
    const std::string& output = options.output;
    // With FILE and OUT swapped, the profile would replace the capture.
    std::vector<OutputTarget::Input> inputs = {{input, "the FILE being measured"}};
    for (const std::string& dark : options.darks)
        inputs.push_back({dark, "a --dark frame this call reads"});
    for (const std::string& flat : options.flats)
        inputs.push_back({flat, "a --flat frame this call reads"});
    std::string reason;
    // Runs before any measuring, so a refused output costs no reading of the capture.
    if (!OutputTarget::MayReplaceCsv(output, "index,value", "a profile", inputs, reason)) {
        error = "refusing to replace " + output + ": " + reason;
        return false;
    }
    // Measure and the text building can run out of memory. That is reported as an error, not
    // thrown.
    try {
        std::vector<double> profile;
        // `reason` is reused for Measure's message, which is prefixed here with the input name.
        if (!Measure(options, calibration ? *calibration : none, difference, profile, reason)) {
            error = input + ": " + reason;
            return false;
        }
        std::string text = kHeader;
        // One row per sample, numbered from 0, in the order the profile function returned them.
        for (size_t i = 0; i < profile.size(); ++i) {
            text += std::to_string(i);
            text += ',';
            text += MeasurementRow::Figure(profile[i]);
            text += '\n';
        }
        if (CsvWriter::WriteText(output, text, reason))
            return true;
        error = "cannot write " + output + ": " + reason;
        return false;
    } catch (const std::bad_alloc&) {
        error = input + ": out of memory";
        return false;
    }
}
