#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DisplayWindow.h"
#include "Feature.h"
#include "ImageRegion.h"
#include "PixelSpan.h"

class DentalRAWReader;
class FilesFeature;
class LevelColours;
class Fl_RGB_Image;
class SelectionFeature;
class ViewFeature;
class WindowFeatures;
class WindowServices;

// The difference view: a second frame B of the size of the image on show
// (A), and while the view is on the picture of A - B in a diverging colour
// table centred on 0, its statistics and B's name on the status strip, A, B
// and A - B in the pointer readout, and the selection's profiles and
// measurements taken of A - B. B is corrected by the references whenever A
// is, and stays while files are stepped through.
class DifferenceFeature : public Feature {
public:
    DifferenceFeature(WindowServices& window, SelectionFeature& selection, ViewFeature& view,
                      FilesFeature& files);
    ~DifferenceFeature() override;

    void Changed(ImageSession::Change change) override;
    // While on: "A - B X,Y WxH: n=.. mean=.. SD=.. min=.. max=..", over the
    // region when one is selected, else over the whole frame; then B's name
    // and the colours' ends. Then what the last command could not do.
    void Lines(std::vector<std::string>& lines) const override;

    bool On() const { return on_; }
    // A second frame is held (loaded and of A's size when it was chosen).
    bool Held() const { return b_ != nullptr; }
    // B as chosen; empty before one is.
    const std::string& FramePath() const { return path_; }
    // B's levels as A - B takes them: corrected while A is.
    PixelSpan Frame() const;
    // The window the colours spread over, [-M, M]: M is the larger end, in
    // magnitude, of the auto-contrast window of A - B (the levels between
    // its 0.175 % and 99.825 % points, DisplayWindow::Auto), at least 1, so
    // that 0 is the table's middle (white) and -M blue, +M red.
    const DisplayWindow& Colours() const { return colourWindow_; }
    // The picture of A - B, kept while the view is off for the next X until
    // A, its correction or B changes; null before the first.
    const Fl_RGB_Image* Picture() const { return picture_.get(); }

    // The view on or off; on, with no B held, the chooser first.
    static void Switch(WindowFeatures& f, int);
    // The chooser for another B, then the view on.
    static void Choose(WindowFeatures& f, int);

private:
    WindowServices& window_;
    SelectionFeature& selection_;
    ViewFeature& view_;
    std::unique_ptr<DentalRAWReader> b_; // B as read
    std::vector<uint16_t> corrected_;    // B corrected, while A is
    bool bCorrected_ = false;
    std::string path_;
    bool on_ = false;
    bool fresh_ = false; // picture_ and the statistics are of the A and B held
    DisplayWindow colourWindow_;
    // By pointer: ColourTable's Below() and Above() meet Xlib's macros of
    // those names in the files that include this header.
    std::unique_ptr<LevelColours> colours_;
    std::vector<uint8_t> rgb_;
    std::unique_ptr<Fl_RGB_Image> picture_; // wraps rgb_
    std::string said_;
    // The statistics line for the region it was worked out for.
    mutable std::string statisticsLine_;
    mutable ImageRegion statisticsRegion_;
    mutable bool statisticsValid_ = false;

    PixelSpan A() const;
    // Loads `path` as B once it fits A; an alert saying why not, B as it
    // was, otherwise.
    bool Take(const std::string& path);
    // The chooser for B; true when a B was taken.
    bool ChooseFrame();
    // B corrected by the references when A is; false, with an alert, when it
    // cannot be.
    bool Prepare();
    // The view on: B fits A (else an alert, and the view off), the picture
    // made and handed to the window, the tools told.
    void Show();
    void Hide();
    bool Render();
    void Said(const std::string& text);
    // The drop of `path` while on: B. False while off.
    bool Dropped(const std::string& path);
    bool PixelText(int32_t column, int32_t row, std::string& text) const;
};
