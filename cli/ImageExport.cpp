/*
 * Exports one RAW capture as a PNG. Run first checks that the output may be replaced, so a refused
 * output is never touched and the input is not even read. Export then loads the file through the
 * calibration (an empty Calibration when none is given), builds the pixels for the chosen picture
 * and writes 16-bit grey, 8-bit grey or 8-bit RGB. The `writing` flag is set just before each
 * PngWriter call, which lets Run tell a failed write from a failed load or render. ChooseWindow
 * supplies the display window when none was given, and the two shorter Run overloads only fill in
 * a Rendering and forward it.
 */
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
#include "ColourTable.h"
#include "DentalRAWReader.h"
#include "DifferenceFrame.h"
#include "FrameDifference.h"
#include "ImageFacts.h"
#include "LevelColours.h"
#include "OutputTarget.h"
#include "PixelSpan.h"
#include "PngWriter.h"

namespace {

// The output's first bytes are compared against these eight in MayReplace.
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
    // `got` stays -1 when the output cannot be opened. An unreadable output is therefore refused,
    // just like one shorter than eight bytes or one that starts with other bytes.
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

// The window a picture without one given takes: the auto window, or for a
// difference -M .. M around 0 (M at least 1), else 0 .. the frame's maximum.
bool ChooseWindow(const ImageExport::Rendering& r, const PixelSpan& a, const PixelSpan* b,
                  uint16_t maxLevel, DisplayWindow& window) {
    // Both spans are read over the same n pixels; Export has checked with SameSize beforehand that
    // the frames match.
    const size_t n = static_cast<size_t>(a.width) * static_cast<size_t>(a.height);
    if (r.windowGiven) {
        window = r.window;
        return true;
    }
    if (!b) {
        if (r.autoWindow)
            return DisplayWindow::Auto(a.levels, n, window);
        // A maximum of 0 is taken as 1, so the window is never 0 .. 0.
        return DisplayWindow::Make(0, maxLevel > 0 ? maxLevel : 1, window);
    }
    // One bin for each possible difference of two 16-bit levels, -65535 .. 65535, which is 131071
    // bins. Bin index is d + 65535, so a level of 100 minus a level of 300 gives d = -200 and
    // lands in bin 65335.
    std::vector<uint64_t> counts(static_cast<size_t>(2 * 65535 + 1), 0);
    int32_t largest = 1;
    for (size_t i = 0; i < n; ++i) {
        const int32_t d = static_cast<int32_t>(a.levels[i]) - b->levels[i];
        ++counts[static_cast<size_t>(d + 65535)];
        const int32_t size = d < 0 ? -d : d;
        // Tracks the largest absolute difference. For differences of -3 and 5, largest becomes 5
        // and the default window is -5 .. 5. Starting it at 1 gives identical frames the window -1
        // .. 1.
        largest = size > largest ? size : largest;
    }
    if (r.autoWindow)
        return DisplayWindow::Auto(counts, -65535, window);
    return DisplayWindow::Make(-largest, largest, window);
}

bool Export(const std::string& input, const std::string& output,
            const ImageExport::Rendering& rendering, const Calibration& calibration,
            std::string& error, bool& writing) {
    using Picture = ImageExport::Picture;
    const Picture picture = rendering.picture;
    writing = false;
    try {
        DentalRAWReader reader;
        CorrectedFrame frame;
        // Load's message goes back through `error` as the reason, and Run prefixes it with the
        // input's name.
        if (!calibration.Load(input, reader, frame, error))
            return false;
        if (reader.Width() == 0 || reader.PixelCount() == 0) {
            error = "no whole row of pixels (an image has 1504 rows)";
            return false;
        }
        const int32_t width = reader.Width();
        const int32_t height = reader.Height();
        const PixelSpan image = PixelSpan::Of(reader);
        PixelSpan subtracted;
        if (rendering.difference) {
            subtracted = rendering.difference->Span();
            // The size check runs before any pixel-by-pixel subtraction, so a mismatched frame is
            // refused without reading past the smaller one.
            if (!FrameDifference::SameSize(image, subtracted, error))
                return false;
        }
        const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
        // kLevels ignores any window or table and writes the raw (or offset difference) levels.
        if (picture == Picture::kLevels) {
            std::vector<uint16_t> levels;
            const bool made = rendering.difference
                                  ? FrameDifference::ToLevels(image, subtracted, levels)
                                  : reader.GetPixels(levels);
            if (!made) {
                error = "out of memory";
                return false;
            }
            writing = true;
            return PngWriter::WriteGrey16(output, levels.data(), width, height, error);
        }
        // Any one of these sends kFullRange through the window-and-table path. kThreshold never
        // uses them.
        const bool windowed = rendering.windowGiven || rendering.autoWindow ||
                              !rendering.table.empty() || rendering.difference;
        if (picture == Picture::kFullRange && windowed) {
            ColourTable table;
            // The default table is "diverging" for a difference and "grey" otherwise. An explicit
            // table wins in both cases.
            const std::string name = !rendering.table.empty() ? rendering.table
                                     : rendering.difference   ? std::string("diverging")
                                                              : std::string("grey");
            if (!ColourTable::Named(name, table)) {
                error = "no colour table called " + name;
                return false;
            }
            DisplayWindow window;
            if (!ChooseWindow(rendering, image, rendering.difference ? &subtracted : nullptr,
                              reader.MaxLevel(), window)) {
                error = "out of memory";
                return false;
            }
            // Only plain grey without a difference can be written as 8-bit grey. A difference
            // stays RGB even with the grey table, because it is rendered by LevelColours.
            if (name == "grey" && !rendering.difference) {
                std::vector<uint8_t> grey;
                if (!window.Render(image.levels, n, grey)) {
                    error = "out of memory";
                    return false;
                }
                writing = true;
                return PngWriter::WriteGrey8(output, grey.data(), width, height, error);
            }
            LevelColours colours;
            std::vector<uint8_t> rgb;
            if (!colours.Set(table, window) ||
                !(rendering.difference
                      ? colours.RenderDifference(image.levels, subtracted.levels, n, rgb)
                      : colours.Render(image.levels, n, rgb))) {
                error = "out of memory";
                return false;
            }
            writing = true;
            return PngWriter::WriteRgb8(output, rgb.data(), width, height, error);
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
    // Equivalent to the calibrated overload with no references.
    return Run(input, output, picture, nullptr, error);
}

bool ImageExport::Run(const std::string& input, const std::string& output, Picture picture,
                      const Calibration* calibration, std::string& error) {
    Rendering rendering;
    rendering.picture = picture;
    rendering.calibration = calibration;
    return Run(input, output, rendering, error);
}

bool ImageExport::Run(const std::string& input, const std::string& output,
                      const Rendering& rendering, std::string& error) {
    // Stands in when the rendering carries no calibration, so Export always receives a reference
    // to one.
    const Calibration none;
    bool writing = false;
    std::string reason;
    if (!MayReplace(input, output, reason)) {
        error = "refusing to replace " + output + ": " + reason;
        return false;
    }
    const Calibration& calibration = rendering.calibration ? *rendering.calibration : none;
    if (Export(input, output, rendering, calibration, reason, writing))
        return true;
    // A failed write reads "cannot write out.png: reason". A failed load or render names the input
    // instead, as in "in.raw: reason".
    error = (writing ? "cannot write " + output : input) + ": " + reason;
    return false;
}
