/*
 * Measures the uniformity of the frame on show and shows the result as a tile overlay and two
 * status-strip lines. The constructor subscribes to session changes and to changes of the
 * selection's region, and both re-measure only while the tiles are shown. Switch flips that state.
 * Hiding clears the result, the overlay layer and the lines, and rebuilds the strip. Update always
 * clears first and then measures, so a failed measurement leaves a reason line and a null
 * Result().
 */
#include "UniformityFeature.h"

#include <cstdio>

#include "DentalRAWReader.h"
#include "Fl_ImageViewer.h"
#include "PixelSpan.h"
#include "SelectionFeature.h"
#include "WindowFeatures.h"
#include "WindowServices.h"

namespace {

// Formats an optional figure with a printf format, giving "-" when it is absent; for example
// 0.0123456 with "%.4g" gives "0.01235". The 32-byte buffer truncates anything longer.
std::string Figure(const char* format, const std::optional<double>& v) {
    if (!v)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, format, *v);
    return text;
}

// "signal 0.01234/0.004567": global, then local non-uniformity.
std::string NonUniformity(const char* name, const Uniformity::Figures& f) {
    return std::string(name) + " " + Figure("%.4g", f.global) + "/" + Figure("%.4g", f.local);
}

} // namespace

UniformityFeature::UniformityFeature(WindowServices& window, SelectionFeature& selection)
    : window_(window), selection_(selection) {
    window_.Session().Subscribe([this](ImageSession::Change c) { Changed(c); });
    // A region drawn, moved or cleared changes what is measured, so the tiles follow it while
    // shown.
    selection_.SubscribeRegion([this] {
        if (shown_)
            Update();
    });
}

void UniformityFeature::Changed(ImageSession::Change change) {
    // A change of the sensor maximum alone is ignored; every other session change re-measures
    // while shown.
    if (shown_ && change != ImageSession::Change::kSensorMaximum)
        Update();
}

void UniformityFeature::Lines(std::vector<std::string>& lines) const {
    // Appends rather than replaces, because WindowFeatures::Lines gathers every feature's lines
    // into one vector.
    lines.insert(lines.end(), lines_.begin(), lines_.end());
}

// The non-uniformity comes first: with one tool row it is the part of the
// two lines that shows.
std::vector<std::string> UniformityFeature::LinesOf(const Uniformity::Result& r) {
    return {"Uniformity global/local: " + NonUniformity("signal", r.signal) + ", " +
                NonUniformity("noise", r.noise) + ", " + NonUniformity("SNR", r.snr),
            "Uniformity " + std::to_string(r.tilesX) + " x " + std::to_string(r.tilesY) +
                " tiles of " + std::to_string(r.tile) + " px from " + std::to_string(r.area.x) +
                "," + std::to_string(r.area.y) + ", means: signal " +
                Figure("%.6g", r.signal.mean) + ", noise " + Figure("%.6g", r.noise.mean) +
                ", SNR " + Figure("%.6g", r.snr.mean)};
}

std::string UniformityFeature::LabelOf(const Uniformity::Tile& t) {
    return Figure("%.1f", t.signal);
}

void UniformityFeature::Switch(WindowFeatures& f, int) {
    UniformityFeature& u = f.uniformity;
    u.shown_ = !u.shown_;
    if (u.shown_) {
        u.Update();
    } else {
        u.result_.reset();
        u.tiles_.Clear();
        // Passing null empties the uniformity layer of the view.
        u.window_.Overlay(OverlayLayers::kUniformity, nullptr);
        u.lines_.clear();
        u.window_.LinesChanged();
    }
    u.window_.View().redraw();
}

void UniformityFeature::Update() {
    // The old result and tiles go first, so a failed measurement shows no tiles from an earlier
    // frame.
    result_.reset();
    tiles_.Clear();
    window_.Overlay(OverlayLayers::kUniformity, nullptr);
    const DentalRAWReader* reader = window_.Session().Reader();
    // Without a reader the span is empty; Measure then returns false and its reason becomes the
    // strip line.
    const PixelSpan image = reader ? PixelSpan::Of(*reader) : PixelSpan{};
    // Null means the whole frame; the region counts only while one is selected.
    const ImageRegion* region =
        selection_.Region().selected() ? &selection_.Region().region() : nullptr;
    Uniformity::Result r;
    std::string reason;
    window_.Busy(true);
    const bool measured = Uniformity::Measure(image, region, Uniformity::kDefaultTile,
                                              Uniformity::kDefaultBorder, r, reason);
    window_.Busy(false);
    if (measured) {
        std::vector<TileOverlay::Tile> tiles;
        tiles.reserve(r.tiles.size());
        for (const Uniformity::Tile& t : r.tiles)
            tiles.push_back(TileOverlay::Tile{t.x, t.y, LabelOf(t)});
        // The tile size r.tile is passed with the corners so the overlay draws squares of that
        // size.
        tiles_.Show(std::move(tiles), r.tile);
        window_.Overlay(OverlayLayers::kUniformity, &tiles_);
        lines_ = LinesOf(r);
        // Moved only after LinesOf has read r.
        result_ = std::move(r);
    } else {
        lines_ = {"Uniformity: " + reason};
    }
    window_.LinesChanged();
    window_.View().redraw();
}
