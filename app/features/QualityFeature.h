#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Feature.h"
#include "ImageSession.h"

class QualityWindow;
class SelectionFeature;
class WindowFeatures;
class WindowServices;

// Image quality on the selection: the MTF of a slanted edge under the
// region (E) and the noise power spectrum of the region (N), each in a
// window of its own that follows the selection and the image on show, and
// the pixel pitch (Ctrl+Shift+P) that both write into what they show and
// save. The figures are the command line's (--mtf, --nps), with its
// default settings.
class QualityFeature : public Feature {
public:
    QualityFeature(WindowServices& window, SelectionFeature& selection);
    ~QualityFeature() override;

    // The pitch's line while one is set.
    void Lines(std::vector<std::string>& lines) const override;
    void Close() override;

    // mm per pixel, kept for the session; none until the user gives one.
    const std::optional<double>& Pitch() const { return pitch_; }
    // The windows once opened; null before.
    QualityWindow* MtfWindow() const { return mtf_.get(); }
    QualityWindow* NpsWindow() const { return nps_.get(); }
    // The NPS window shows the flat reference held rather than the frame.
    bool NpsOfFlat() const { return npsOfFlat_; }

    // Opens (or raises) the MTF window on the region.
    static void ShowMtf(WindowFeatures& f, int);
    // Opens the NPS window on the region of the frame on show (the whole
    // frame without one); with the window open and a flat reference held,
    // switches it between the frame and the reference.
    static void ShowNps(WindowFeatures& f, int);
    // Asks for the pixel pitch in mm; an empty answer takes it away, one
    // that is not a length above 0 is an alert and changes nothing.
    static void AskPitch(WindowFeatures& f, int);

private:
    WindowServices& window_;
    SelectionFeature& selection_;
    std::optional<double> pitch_;
    std::unique_ptr<QualityWindow> mtf_;
    std::unique_ptr<QualityWindow> nps_;
    bool npsOfFlat_ = false;
    // The flat reference's mean frame, rounded to whole levels, and the
    // reference it was made from.
    std::vector<uint16_t> flatLevels_;
    ImageSession::Reference flatFrom_;

    // The open windows again, for the selection and the image now.
    void Update();
    void UpdateMtf();
    void UpdateNps();
    // Makes flatLevels_ the mean of the flat reference held; false when
    // none is held (or memory runs out).
    bool FlatFrame();
};
