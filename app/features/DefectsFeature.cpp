/*
 * The defect map of the frame on show, with its marks over the picture and its line on the status
 * strip. Switch toggles shown_; while shown, every session change rebuilds the map through Update.
 * Update first removes the old marks and overlay, then builds on the GUI thread with one thread
 * option per usable core and the sensor maximum as the top level. On success it installs the marks
 * layer and the map's text; on failure it keeps only the reason. Hiding resets the map, the marks,
 * the overlay and the line together.
 */
#include "DefectsFeature.h"

#include <algorithm>
#include <cstdint>
#include <thread>

#include "DentalRAWReader.h"
#include "Fl_ImageViewer.h"
#include "ImageFacts.h"
#include "UsableCores.h"
#include "WindowFeatures.h"
#include "WindowServices.h"

DefectsFeature::DefectsFeature(WindowServices& window) : window_(window) {
    window_.Session().Subscribe([this](ImageSession::Change c) { Changed(c); });
}

void DefectsFeature::Changed(ImageSession::Change) {
    // Every change kind rebuilds while shown, the sensor maximum included, since it is passed as
    // maxLevel.
    if (shown_)
        Update();
}

void DefectsFeature::Lines(std::vector<std::string>& lines) const {
    if (!line_.empty())
        lines.push_back(line_);
}

void DefectsFeature::Switch(WindowFeatures& f, int) {
    DefectsFeature& d = f.defects;
    d.shown_ = !d.shown_;
    if (d.shown_) {
        d.Update();
    } else {
        d.map_ = DefectMap();
        d.marks_.Clear();
        d.window_.Overlay(OverlayLayers::kDefects, nullptr);
        d.line_.clear();
        d.window_.LinesChanged();
    }
    d.window_.View().redraw();
}

void DefectsFeature::Update() {
    marks_.Clear();
    // The layer is removed before the build, so that a failed or empty result leaves no marks from
    // an earlier frame.
    window_.Overlay(OverlayLayers::kDefects, nullptr);
    const ImageSession& session = window_.Session();
    const DentalRAWReader* reader = session.Reader();
    if (reader == nullptr || reader->PixelCount() == 0) {
        line_ = "Defects: no image";
        window_.LinesChanged();
        return;
    }
    window_.Busy(true);
    DefectMapOptions options;
    options.threads = static_cast<int32_t>(UsableCores());
    options.maxLevel = session.SensorMaximum();
    std::string reason;
    static const std::vector<uint32_t> kNone;
    const std::vector<uint32_t>& noFlat =
        session.Corrected() ? session.Correction().NoFlatResponse() : kNone;
    // Saturation is judged on the frame as read: a dark reference must not
    // turn a pixel stuck at the maximum into a dead or normal one.
    static const std::vector<uint16_t> kAsShown;
    const std::vector<uint16_t>& asRead =
        session.Corrected() ? session.RawReader()->Pixels() : kAsShown;
    if (map_.Build(reader->Pixels(), asRead, options, noFlat, reason)) {
        marks_.Show(map_);
        window_.Overlay(OverlayLayers::kDefects, &marks_);
        line_ = ImageFacts::DefectText(map_);
    } else {
        // A failed build leaves a default map, so that Map() never hands out a partial one.
        map_ = DefectMap();
        line_ = "Defects: " + reason;
    }
    window_.LinesChanged();
    window_.Busy(false);
    window_.View().redraw();
}
