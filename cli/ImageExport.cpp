#include "ImageExport.h"

#include <cstdint>
#include <new>
#include <vector>

#include "DentalRAWReader.h"
#include "PngWriter.h"
#include "TextConversion.h"

namespace {

bool Export(const std::string& input, const std::string& output, ImageExport::Picture picture,
            std::string& error, bool& writing) {
    using Picture = ImageExport::Picture;
    writing = false;
    try {
        const wchar_t* wide = ToWideChar(input.c_str());
        if (!wide) {
            error = "the name is not valid UTF-8";
            return false;
        }
        const std::wstring name(wide);
        DentalRAWReader reader;
        reader.Load(name.c_str());
        if (!reader.LastFailure().empty()) {
            error = reader.LastFailure();
            return false;
        }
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
    bool writing = false;
    std::string reason;
    if (Export(input, output, picture, reason, writing))
        return true;
    error = (writing ? "cannot write " + output : input) + ": " + reason;
    return false;
}
