/*
 * Serves the pointer readout, the zoom commands, the clipped-pixel marking and the sensor-maximum
 * cycle of the main view. The constructor subscribes to session changes. PointerAt remembers the
 * last pointer position, so Changed can redo the readout when a correction replaces the frame
 * under a pointer that has not moved. The static commands reach this instance through f.view and
 * act through WindowServices, which owns the view and the session.
 */
#include "ViewFeature.h"

#include <algorithm>
#include <cstdio>

#include <FL/Fl_Image.H>

#include "DentalRAWReader.h"
#include "Fl_ImageViewer.h"
#include "ViewMath.h"
#include "WindowFeatures.h"
#include "WindowServices.h"

ViewFeature::ViewFeature(WindowServices& window) : window_(window) {
    window_.Session().Subscribe([this](ImageSession::Change c) { Changed(c); });
}

void ViewFeature::Changed(ImageSession::Change change) {
    // The frame under a pointer that stays put is another one now.
    if (change == ImageSession::Change::kCorrection && !readout_.empty())
        PointerAt(pointerX_, pointerY_);
    // The render depends on the sensor maximum only while clipped pixels are coloured, and only
    // when an image is loaded.
    if (change == ImageSession::Change::kSensorMaximum && window_.Session().MarkClipped() &&
        window_.Session().Reader()) {
        window_.Busy(true);
        window_.RenderAgain();
        window_.Busy(false);
    }
}

void ViewFeature::Lines(std::vector<std::string>& lines) const {
    const uint16_t maximum = window_.Session().SensorMaximum();
    // The 16-bit default of 65535 adds no line.
    if (maximum != 65535)
        lines.push_back("Sensor maximum " + std::to_string(maximum));
}

Fl_ImageViewer& ViewFeature::Viewer() {
    return window_.View();
}

bool ViewFeature::InView(int x, int y) const {
    const Fl_ImageViewer& viewer = window_.View();
    // Without a picture or a frame nothing is in view; this also guarantees a frame for
    // PointerAt's use of it.
    if (!viewer.haspicture() || !window_.Session().Frame())
        return false;
    int ax = 0, ay = 0, aw = 0, ah = 0;
    // picturearea gives the visible picture rectangle in window coordinates, without the
    // scrollbars.
    viewer.picturearea(ax, ay, aw, ah);
    return x >= ax && x < ax + aw && y >= ay && y < ay + ah;
}

void ViewFeature::PointerAt(int x, int y) {
    pointerX_ = x;
    pointerY_ = y;
    // "Pointer x = 2147483647, y = 2147483647, level = 65535 (raw 65535)
    // (grey 255)" fits.
    char text[96] = "";
    const ImageSession& session = window_.Session();
    const DentalRAWReader* reader = session.Reader();
    const Fl_RGB_Image* frame = session.Frame();
    int column = 0, row = 0;
    uint16_t level = 0;
    // The frame on show and the reader agree unless a render could not be
    // made; then the level would not be that of the pixel seen.
    if (InView(x, y) && window_.View().imagepixel(x, y, column, row) &&
        frame->w() == reader->Width() && frame->h() == reader->Height() &&
        reader->LevelAt(column, row, level)) {
        std::string part;
        // A readout hook set by ReadoutBy takes precedence, and the level text is skipped when it
        // accepts the pixel.
        if (pixelText_ && pixelText_(column, row, part)) {
            readout_ = "Pointer x = " + std::to_string(column) + ", y = " + std::to_string(row) +
                       ", " + part;
            window_.Readout(readout_);
            return;
        }
        // The frame is RGB, three bytes a pixel, and the grey lookup takes the pixel index; for
        // row 2, column 5 and width 2000, at is 12015 and at / 3 is 4005.
        const size_t at = (static_cast<size_t>(row) * static_cast<size_t>(frame->w()) + column) * 3;
        const int grey = session.GreyAt(at / 3);
        uint16_t raw = 0;
        // The raw level is added only while a correction is on and the raw reader yields the
        // pixel.
        if (session.Corrected() && session.RawReader()->LevelAt(column, row, raw))
            std::snprintf(text, sizeof text,
                          "Pointer x = %d, y = %d, level = %d (raw %d) (grey %d)", column, row,
                          level, raw, grey);
        else
            std::snprintf(text, sizeof text, "Pointer x = %d, y = %d, level = %d (grey %d)", column,
                          row, level, grey);
    }
    // If any check above failed, text is still empty and the readout is blanked.
    readout_ = text;
    window_.Readout(readout_);
}

void ViewFeature::PointerLeft() {
    readout_.clear();
    window_.Readout(readout_);
}

void ViewFeature::ZoomAboutMiddle(float ratio) {
    const Fl_ImageViewer& viewer = window_.View();
    int ax = 0, ay = 0, aw = 0, ah = 0;
    viewer.picturearea(ax, ay, aw, ah);
    // The middle of what shows: if the image is narrower than the area, its own width is used; for
    // ax 0, aw 800 and imgw 600, x is 300.
    window_.ZoomAbout(ratio, ax + std::min(aw, viewer.imgw()) / 2,
                      ay + std::min(ah, viewer.imgh()) / 2);
}

void ViewFeature::ZoomStep(WindowFeatures& f, int direction) {
    const float now = f.view.window_.View().multiplyratio();
    const float next = ::ZoomStep(now, direction);
    // An unchanged ratio means the end of the zoom ladder, so nothing is zoomed.
    if (next != now)
        f.view.ZoomAboutMiddle(next);
}

void ViewFeature::ZoomStepAt(WindowFeatures& f, int direction, int x, int y) {
    const float now = f.view.window_.View().multiplyratio();
    const float next = ::ZoomStep(now, direction);
    if (next != now)
        f.view.window_.ZoomAbout(next, x, y);
}

void ViewFeature::SetZoom(WindowFeatures& f, int zoom) {
    WindowServices& window = f.view.window_;
    const Fl_RGB_Image* frame = window.Session().Frame();
    // Any other zoom value does nothing; fit-width needs a frame with a width above 0.
    if (zoom == kActualSize)
        f.view.ZoomAboutMiddle(1.0f);
    // The viewer's own fit, which leaves the vertical scrollbar its place.
    else if (zoom == kFitWidth && frame && frame->w() > 0)
        f.view.ZoomAboutMiddle(window.View().fitwidthratio());
}

void ViewFeature::SwitchClipped(WindowFeatures& f, int) {
    WindowServices& window = f.view.window_;
    ImageSession& session = window.Session();
    // The flag flips even with no image, so it applies to the next one loaded.
    session.MarkClipped(!session.MarkClipped());
    if (!session.Reader())
        return;
    window.Busy(true);
    window.RenderAgain();
    window.Busy(false);
}

void ViewFeature::StepSensorMaximum(WindowFeatures& f, int) {
    ImageSession& session = f.view.window_.Session();
    const uint16_t now = session.SensorMaximum();
    // The cycle runs 65535, 4095, 16383, then back to 65535; any other current value goes to
    // 65535.
    session.SensorMaximum(now == 65535 ? 4095 : now == 4095 ? 16383 : 65535);
}
