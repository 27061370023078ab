#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ThresholdInfo.h"

class DentalRAWReader;
class Fl_RGB_Image;

// The image on show and what belongs to it: the reader (made by the first
// load, then kept), the threshold window in force, the path of the last file
// that loaded, the frame rendered for the viewer, and the histogram the count
// list shows. No widget: the window shows a session, and a second frame (a
// reference, a comparison) can be another session.
class ImageSession {
public:
    ImageSession();
    ~ImageSession();

    ImageSession(const ImageSession&) = delete;
    ImageSession& operator=(const ImageSession&) = delete;

    // Loads `chosen` (the system's bytes, as the chooser gives them) into the
    // reader, making it first when there is none. On success the path becomes
    // `chosen`; on failure it stays and the reader keeps what a failed load
    // leaves (see DentalRAWReader::Load). Either way `chosen` becomes the file
    // that folder stepping starts from.
    bool Load(const std::string& chosen);
    // The threshold window detected in what the reader holds; all zero when
    // none is found.
    void DetectThreshold();

    enum class Render { kMade, kNothing, kTooLarge };
    // Renders the reader's image into a new frame (full range, or through the
    // threshold window) and releases the old one first. kNothing: there is no
    // grey picture (no reader, no pixels, or no memory for the frame);
    // kTooLarge: the frame would exceed the toolkit's int byte count, which
    // the viewer cannot hold. No frame is held after either.
    Render RenderFrame(bool thresholded);
    // While set, RenderFrame colours the pixels whose 16-bit level is at the
    // sensor maximum (65535) pure red and those at 0 pure blue, whatever grey
    // the threshold window gives them: with a window of 1000..3000 a pixel of
    // 0 and one of 2000 are both black, yet only the first is blue.
    void MarkClipped(bool on) { markClipped_ = on; }
    bool MarkClipped() const { return markClipped_; }

    // True when `counts` (the reader's histogram, copied out) differs from
    // what the count list shows, or the list was never built; then the list
    // is taken to show `counts` from now on.
    bool CountListNeeds(std::vector<int32_t>& counts);

    const DentalRAWReader* Reader() const { return reader_.get(); }
    ThresholdInfo& Threshold() { return threshold_; }
    const ThresholdInfo& Threshold() const { return threshold_; }
    // The last file that loaded; widget labels point at its text.
    const std::string& Path() const { return path_; }
    // The last name given to Load, loaded or not.
    const std::string& SteppedFrom() const { return steppedFrom_; }
    // The frame: the last render at full size, three equal bytes per pixel;
    // null without one.
    const Fl_RGB_Image* Frame() const { return frame_.get(); }
    Fl_RGB_Image* Frame() { return frame_.get(); }
    const unsigned char* FrameBytes() const { return frameBytes_.get(); }

private:
    std::unique_ptr<DentalRAWReader> reader_;
    ThresholdInfo threshold_; // time != 0: a window is held
    std::string path_;
    std::string steppedFrom_;
    std::unique_ptr<unsigned char[]> frameBytes_;
    std::unique_ptr<Fl_RGB_Image> frame_; // wraps frameBytes_ without copying it
    std::vector<int32_t> listedCounts_;
    bool countListBuilt_ = false;
    bool markClipped_ = false;
};
