#include "ImageExport.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include "Calibration.h"
#include "DentalRAWReader.h"
#include "ImageFacts.h"
#include "OutputTarget.h"
#include "PngWriter.h"

namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// With the two names swapped, or given twice, the export would replace the
// capture itself: OUT may replace only a file that already is a PNG, and
// never the FILE read. What is not a regular file is left to the write to
// report.
bool MayReplace(const std::string& input, const std::string& output, std::string& reason) {
    bool same = false;
    if (!OutputTarget::IsRegularOutput(input, output, same))
        return true;
    if (same) {
        reason = "it is the FILE being exported";
        return false;
    }
    unsigned char head[sizeof kPngSignature] = {};
    ssize_t got = -1;
    const int fd = OutputTarget::OpenForReading(output);
    if (fd >= 0) {
        got = read(fd, head, sizeof head);
        close(fd);
    }
    if (got != static_cast<ssize_t>(sizeof head) ||
        std::memcmp(head, kPngSignature, sizeof head) != 0) {
        reason = "it is not a PNG file";
        return false;
    }
    return true;
}

bool Export(const std::string& input, const std::string& output, ImageExport::Picture picture,
            const Calibration& calibration, std::string& error, bool& writing) {
    using Picture = ImageExport::Picture;
    writing = false;
    try {
        DentalRAWReader reader;
        CorrectedFrame frame;
        if (!calibration.Load(input, reader, frame, error))
            return false;
        if (reader.Width() == 0 || reader.PixelCount() == 0) {
            error = "no whole row of pixels (an image has 1504 rows)";
            return false;
        }
        const int32_t width = reader.Width();
        const int32_t height = reader.Height();
        if (picture == Picture::kLevels) {
            std::vector<uint16_t> levels;
            if (!reader.GetPixels(levels)) {
                error = "out of memory";
                return false;
            }
            writing = true;
            return PngWriter::WriteGrey16(output, levels.data(), width, height, error);
        }
        std::vector<uint8_t> grey;
        bool rendered;
        if (picture == Picture::kThreshold) {
            ThresholdInfo threshold;
            if (!reader.DetectThreshold(threshold)) {
                error = "no threshold window found";
                return false;
            }
            rendered = reader.GetThresholded8bit(threshold, grey);
        } else {
            rendered = reader.Get8bitImage(grey, 1);
        }
        if (!rendered) {
            error = "out of memory";
            return false;
        }
        writing = true;
        return PngWriter::WriteGrey8(output, grey.data(), width, height, error);
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return false;
    }
}

} // namespace

bool ImageExport::Run(const std::string& input, const std::string& output, Picture picture,
                      std::string& error) {
    return Run(input, output, picture, nullptr, error);
}

bool ImageExport::Run(const std::string& input, const std::string& output, Picture picture,
                      const Calibration* calibration, std::string& error) {
    const Calibration none;
    bool writing = false;
    std::string reason;
    if (!MayReplace(input, output, reason)) {
        error = "refusing to replace " + output + ": " + reason;
        return false;
    }
    if (Export(input, output, picture, calibration ? *calibration : none, reason, writing))
        return true;
    error = (writing ? "cannot write " + output : input) + ": " + reason;
    return false;
}
