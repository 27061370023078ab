#include "ProfileExport.h"

#include <cstring>
#include <new>
#include <vector>

#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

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

const char kHeader[] = "index,value\n";

// With FILE and OUT swapped, the profile would replace the capture: OUT may
// replace only an empty file or an earlier profile, and never the FILE read.
// What is not a regular file is left to the write to report.
bool MayReplace(const std::string& input, const std::string& output, std::string& reason) {
    bool same = false;
    if (!OutputTarget::IsRegularOutput(input, output, same))
        return true;
    if (same) {
        reason = "it is the FILE being measured";
        return false;
    }
    const size_t length = sizeof kHeader - 1;
    char head[sizeof kHeader] = {};
    ssize_t got = -1;
    const int fd = OutputTarget::OpenForReading(output);
    if (fd >= 0) {
        got = read(fd, head, length);
        close(fd);
    }
    // An empty file may be replaced: nothing is lost.
    if (got == 0)
        return true;
    if (got != static_cast<ssize_t>(length) || std::memcmp(head, kHeader, length) != 0) {
        reason = "it is not a profile (its first line is not index,value)";
        return false;
    }
    return true;
}

bool Measure(const CommandLineOptions& options, const Calibration& calibration,
             const DifferenceFrame* difference, std::vector<double>& profile, std::string& error) {
    using Profile = CommandLineOptions::Profile;
    DentalRAWReader reader;
    CorrectedFrame frame;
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
        if (!FrameDifference::SameSize(image, subtracted, error))
            return false;
    }
    if (options.profile == Profile::kLine) {
        const double* l = options.line;
        profile = difference
                      ? FrameDifference::LineProfile(image, subtracted, l[0], l[1], l[2], l[3])
                      : Profiles::LineProfile(image, l[0], l[1], l[2], l[3]);
    } else {
        const ImageRegion region =
            options.regionGiven ? options.region : ImageRegion{0, 0, image.width, image.height};
        ImageRegion clipped;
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

bool ProfileExport::Run(const CommandLineOptions& options, const Calibration* calibration,
                        const DifferenceFrame* difference, std::string& error) {
    const Calibration none;
    const std::string& input = options.files[0];
    const std::string& output = options.output;
    std::string reason;
    if (!MayReplace(input, output, reason)) {
        error = "refusing to replace " + output + ": " + reason;
        return false;
    }
    try {
        std::vector<double> profile;
        if (!Measure(options, calibration ? *calibration : none, difference, profile, reason)) {
            error = input + ": " + reason;
            return false;
        }
        std::string text = kHeader;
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
