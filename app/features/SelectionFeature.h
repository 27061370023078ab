#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Feature.h"
#include "LineTool.h"
#include "MeasurementRow.h"
#include "PixelSpan.h"
#include "RegionTool.h"

class MeasurementsWindow;
class ProfileWindow;
class WindowFeatures;
class WindowServices;

// Selection and measuring: a region (Shift+drag) or a line (Ctrl+drag), one
// at a time, in image pixels, its line on the status strip, its profile
// window and the measurements window. The selection stays as drawn when the
// next file is loaded; what of it lies inside that image is measured.
class SelectionFeature : public Feature {
public:
    // The arguments of Move and Resize.
    enum Direction { kLeft, kRight, kUp, kDown };
    // The arguments of ShowProfile.
    enum Profile { kColumnProfile, kRowProfile };

    explicit SelectionFeature(WindowServices& window);
    ~SelectionFeature() override;

    void Changed(ImageSession::Change change) override;
    // The region's or line's line, then what the last command could not do.
    void Lines(std::vector<std::string>& lines) const override;
    void Close() override;

    RegionTool& Region() { return region_; }
    LineTool& Line() { return line_; }
    bool HasSelection() const { return region_.selected() || line_.drawn(); }
    // The selection's line; empty without a selection.
    const std::string& LineText() const { return text_; }
    // Why the last command did nothing; empty when it did what it says.
    const std::string& Said() const { return said_; }
    // The profile and measurements windows once opened; null before.
    ProfileWindow* Profiles() const { return profile_.get(); }
    MeasurementsWindow* Measurements() const { return measurements_.get(); }

    // `listener` hears every change of the region: drawn, moved, resized,
    // cleared, or given up for a line.
    void SubscribeRegion(std::function<void()> listener) {
        regionListeners_.push_back(std::move(listener));
    }

    static void Clear(WindowFeatures& f, int);
    // By one pixel in `direction`, as far as the image's edges allow.
    static void Move(WindowFeatures& f, int direction);
    // The region's right or bottom edge one pixel in `direction` (at least
    // one pixel is kept); a line's second end moved.
    static void Resize(WindowFeatures& f, int direction);
    // Opens (or raises) the profile window on the selection: kColumnProfile
    // of a region, or the profile along a line; kRowProfile of a region.
    static void ShowProfile(WindowFeatures& f, int kind);
    // Adds the region's measurement (the whole image's without one) to the
    // measurements window, opening it; with a line, says why not.
    static void AddMeasurement(WindowFeatures& f, int);
    static bool Selected(const WindowFeatures& f);
    // `listener` runs after every update of the selection's line: the
    // selection drawn, moved, resized or cleared, or the image on show
    // changed. For the windows of other features that follow the selection.
    void Follow(std::function<void()> listener) { followers_.push_back(std::move(listener)); }

    // While `frame` is not empty the profiles and M measure the image on
    // show less `frame` (A - B, of a size with it), under the name `name`
    // ("b.raw"); an empty span measures the image alone again. `frame` must
    // stay valid until the next call.
    void Subtract(const PixelSpan& frame, const std::string& name);
    bool Subtracting() const { return !subtrahend_.empty(); }

private:
    WindowServices& window_;
    RegionTool region_;
    LineTool line_;
    std::unique_ptr<ProfileWindow> profile_;
    std::unique_ptr<MeasurementsWindow> measurements_;
    int profileKind_ = kColumnProfile;
    std::string text_;
    std::string said_;
    std::vector<std::function<void()>> followers_;
    PixelSpan subtrahend_;
    std::string subtrahendName_;
    std::vector<std::function<void()>> regionListeners_;

    static void RegionChanged(void* data);
    static void LineChanged(void* data);
    // The line and an open profile window, for the selection now.
    void Update();
    void UpdateProfile();
    // The line cut to the image just loaded, so both ends are pixels of it.
    void KeepLine();
    void Nudge(int direction, bool resize);
    // The measurement of A - B over `region`; n = 0 with the reason in
    // `file` when there is none.
    MeasurementRow DifferenceRow(const PixelSpan& a, const ImageRegion& region) const;
};
