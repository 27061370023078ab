/*
 * Holds the helpers the image-quality commands share. MayReplace decides whether a table may
 * overwrite its output by reading the output's first bytes. Load reads a frame through the
 * calibration and refuses an empty one. The field builders turn values into ImageFacts fields
 * written in full.
 */
#include "QualityOutput.h"

#include <cstring>

#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include "Calibration.h"
#include "DentalRAWReader.h"
#include "MeasurementRow.h"
#include "OutputTarget.h"
#include "PixelSpan.h"

bool QualityOutput::MayReplace(const std::vector<std::string>& inputs, const std::string& output,
                               const std::string& header, std::string& reason) {
    bool same = false;
    // Passing `output` as both paths asks only whether it exists as a regular file; when it does
    // not, the write itself is left to report any problem.
    if (!OutputTarget::IsRegularOutput(output, output, same))
        return true;
    for (const std::string& input : inputs) {
        if (OutputTarget::IsRegularOutput(input, output, same) && same) {
            reason = "it is the FILE being measured";
            return false;
        }
    }
    // Exactly header.size() bytes are read. A result of 0 means an empty file, which may be
    // replaced. A file that cannot be opened leaves `got` at -1 and is refused below.
    std::string head(header.size(), '\0');
    ssize_t got = -1;
    const int fd = OutputTarget::OpenForReading(output);
    if (fd >= 0) {
        got = read(fd, &head[0], static_cast<unsigned>(head.size()));
        close(fd);
    }
    if (got == 0)
        return true;
    if (got != static_cast<ssize_t>(head.size()) || head != header) {
        // The message drops the header's last character, its line feed.
        reason = "it is not a table of this command (its first line is not " +
                 header.substr(0, header.size() - 1) + ")";
        return false;
    }
    return true;
}

bool QualityOutput::Load(const std::string& path, const Calibration& calibration,
                         DentalRAWReader& reader, CorrectedFrame& frame, std::string& error) {
    std::string reason;
    if (!calibration.Load(path, reader, frame, reason)) {
        error = path + ": " + reason;
        return false;
    }
    if (PixelSpan::Of(reader).empty()) {
        error = path + ": no whole row of pixels (an image has 1504 rows)";
        return false;
    }
    return true;
}

ImageFacts::Field QualityOutput::Number(const char* name, std::optional<double> value) {
    if (!value)
        return ImageFacts::Field{name, ImageFacts::Field::kAbsent, ""};
    return ImageFacts::Field{name, ImageFacts::Field::kNumber, MeasurementRow::Figure(*value)};
}

ImageFacts::Field QualityOutput::Whole(const char* name, int64_t value) {
    return ImageFacts::Field{name, ImageFacts::Field::kNumber, std::to_string(value)};
}

ImageFacts::Field QualityOutput::Text(const char* name, const std::string& text) {
    return ImageFacts::Field{name, ImageFacts::Field::kText, text};
}

std::string QualityOutput::Cell(std::optional<double> value) {
    return value ? MeasurementRow::Figure(*value) : std::string();
}
