#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Feature.h"
#include "PanTool.h"

class Fl_ImageViewer;
class PointerTool;
class WindowFeatures;
class WindowServices;

// Zoom and view: the zoom keys and the wheel, panning, the pointer readout,
// the clipped-pixel colours and the sensor maximum they are judged at.
class ViewFeature : public Feature {
public:
    // The arguments of SetZoom.
    enum Zoom { kFitWidth = 0, kActualSize = 1 };

    explicit ViewFeature(WindowServices& window);

    void Changed(ImageSession::Change change) override;
    // "Sensor maximum 4095" while it is not the 16-bit default.
    void Lines(std::vector<std::string>& lines) const override;

    PointerTool& Pan() { return pan_; }
    // The view the pointer tools act on.
    Fl_ImageViewer& Viewer();
    // True when (x, y), in window coordinates, lies on the visible part of
    // the picture (not the viewer's scrollbars) while a frame is on show.
    bool InView(int x, int y) const;
    // The readout for the pointer at (x, y): the image pixel under it, its
    // level (and the level as read while corrected) and its grey; blank
    // anywhere but over the picture.
    void PointerAt(int x, int y);
    void PointerLeft();
    const std::string& ReadoutText() const { return readout_; }
    // What the readout says of the image pixel (column, row) after "Pointer
    // x = .., y = .., " while `pixelText` gives true for it, in place of the
    // level and grey; an empty function gives them again.
    using PixelText = std::function<bool(int32_t column, int32_t row, std::string& text)>;
    void ReadoutBy(PixelText pixelText) { pixelText_ = std::move(pixelText); }

    // One step of the zoom ladder up (`direction` > 0) or down, about the
    // middle of the view.
    static void ZoomStep(WindowFeatures& f, int direction);
    // kFitWidth: the picture as wide as the viewer; kActualSize: 1:1; both
    // about the middle of the view.
    static void SetZoom(WindowFeatures& f, int zoom);
    // One zoom step about the window point (x, y), for the wheel.
    static void ZoomStepAt(WindowFeatures& f, int direction, int x, int y);
    // Colours the pixels at the sensor maximum red and those at 0 blue in
    // the render itself, or renders grey again.
    static void SwitchClipped(WindowFeatures& f, int);
    // The next sensor maximum of 65535, 4095 and 16383, in turn: the level
    // the saturated pixels of S and of the defect map are judged at.
    static void StepSensorMaximum(WindowFeatures& f, int);

private:
    WindowServices& window_;
    PanTool pan_;
    int pointerX_ = 0, pointerY_ = 0; // where the readout was last asked for
    std::string readout_;
    PixelText pixelText_;

    void ZoomAboutMiddle(float ratio);
};
