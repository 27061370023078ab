/*
 * Keeps one selection, a region or a line, and derives everything shown from it. The tools' change
 * callbacks and the session's change notices all lead to Update. Update rebuilds the status line,
 * the overlay and an open profile window, then runs the followers; region listeners hear only
 * changes of the region. The static commands act on f.selection through the tools. Subtract
 * switches the profiles and measurements between the image alone and A - B.
 */
#include "SelectionFeature.h"

#include <algorithm>
#include <cstdio>

#include "DentalRAWReader.h"
#include "Fl_ImageViewer.h"
#include "FrameDifference.h"
#include "ImageFacts.h"
#include "MeasurementRow.h"
#include "MeasurementsWindow.h"
#include "Paths.h"
#include "PixelSpan.h"
#include "ProfileWindow.h"
#include "Profiles.h"
#include "RegionStatistics.h"
#include "WindowFeatures.h"
#include "WindowPlacement.h"
#include "WindowServices.h"

SelectionFeature::SelectionFeature(WindowServices& window) : window_(window) {
    // The tool callbacks get this object's address as their data, and the session's subscriber
    // captures this, so the object is reached in place by address.
    region_.onchange(RegionChanged, this);
    line_.onchange(LineChanged, this);
    window_.Session().Subscribe([this](ImageSession::Change c) { Changed(c); });
}

SelectionFeature::~SelectionFeature() = default;

void SelectionFeature::Changed(ImageSession::Change change) {
    // A change of the sensor maximum alone leaves the selection and its line untouched, with no
    // update.
    if (change == ImageSession::Change::kSensorMaximum)
        return;
    // The line is clamped before Update, so both of its ends are pixels of the new image when
    // their levels are read.
    if (change == ImageSession::Change::kFrame)
        KeepLine();
    Update();
}

void SelectionFeature::Lines(std::vector<std::string>& lines) const {
    if (!text_.empty())
        lines.push_back(text_);
    if (!said_.empty())
        lines.push_back(said_);
}

void SelectionFeature::Close() {
    if (profile_)
        profile_->hide();
    if (measurements_)
        measurements_->hide();
}

void SelectionFeature::RegionChanged(void* data) {
    auto* self = static_cast<SelectionFeature*>(data);
    // Drawing a region gives up any line, so that one selection is kept, and points the selection
    // overlay at the region.
    if (self->region_.selected()) {
        self->line_.clear(false);
        self->window_.Overlay(OverlayLayers::kSelection, &self->region_);
    }
    self->Update();
    // Listeners run after Update, so they see the new status line.
    for (const std::function<void()>& listener : self->regionListeners_)
        listener();
}

void SelectionFeature::LineChanged(void* data) {
    auto* self = static_cast<SelectionFeature*>(data);
    // Taken before the line's drawing clears the region, so region listeners still hear that the
    // region was given up for a line.
    const bool hadRegion = self->region_.selected();
    if (self->line_.drawn()) {
        self->region_.clear(false);
        self->window_.Overlay(OverlayLayers::kSelection, &self->line_);
    }
    self->Update();
    if (hadRegion && !self->region_.selected())
        for (const std::function<void()>& listener : self->regionListeners_)
            listener();
}

bool SelectionFeature::Selected(const WindowFeatures& f) {
    return f.selection.HasSelection();
}

// A region drawn on a wider image keeps its size on a narrower one and is
// measured where the two overlap: 100,600 40x30 on a 120-column image gives
// "Region 100,600 20x30: ... (cut from 40x30)".
void SelectionFeature::Update() {
    const DentalRAWReader* reader = window_.Session().Reader();
    std::string text;
    if (region_.selected() && reader != nullptr) {
        const ImageRegion& drawn = region_.region();
        const RegionStatistics statistics = RegionStatistics::Of(*reader, drawn);
        text = ImageFacts::RegionText(statistics);
        const ImageRegion& measured = statistics.region;
        // The cut note appears only when the statistics were measured over a region other than the
        // one drawn.
        if (!statistics.empty() &&
            (measured.x != drawn.x || measured.y != drawn.y || measured.width != drawn.width ||
             measured.height != drawn.height))
            text += " (cut from " + std::to_string(drawn.x) + "," + std::to_string(drawn.y) + " " +
                    std::to_string(drawn.width) + "x" + std::to_string(drawn.height) + ")";
    } else if (line_.drawn() && reader != nullptr) {
        const LineTool::Ends& e = line_.ends();
        uint16_t first = 0, last = 0;
        // Both ends must have a level in this image; otherwise the line shows no text.
        if (reader->LevelAt(e.x1, e.y1, first) && reader->LevelAt(e.x2, e.y2, last))
            text = ImageFacts::LineText(e.x1, e.y1, e.x2, e.y2, first, last);
    }
    // Without a selection the overlay is dropped, so nothing stale is drawn.
    if (!HasSelection())
        window_.Overlay(OverlayLayers::kSelection, nullptr);
    // Any update drops the last command's message.
    said_.clear();
    text_ = text;
    window_.View().redraw();
    window_.LinesChanged();
    UpdateProfile();
    for (const std::function<void()>& follower : followers_)
        follower();
}

void SelectionFeature::KeepLine() {
    const DentalRAWReader* reader = window_.Session().Reader();
    if (reader == nullptr || !line_.drawn())
        return;
    const int32_t W = reader->Width(), H = reader->Height();
    // An image with no pixels cannot hold the line, so the line is cleared. Otherwise each
    // coordinate is capped at the last column or row: 10,20 to 300,150 on a 200x100 image becomes
    // 10,20 to 199,99.
    if (W <= 0 || H <= 0) {
        line_.clear(false);
        return;
    }
    LineTool::Ends e = line_.ends();
    e.x1 = std::min(e.x1, W - 1);
    e.x2 = std::min(e.x2, W - 1);
    e.y1 = std::min(e.y1, H - 1);
    e.y2 = std::min(e.y2, H - 1);
    // The ends are set only when the cap moved one of them.
    if (!(e == line_.ends()))
        line_.ends(e);
}

void SelectionFeature::Clear(WindowFeatures& f, int) {
    f.selection.region_.clear();
    f.selection.line_.clear();
    f.selection.window_.View().redraw();
}

void SelectionFeature::Move(WindowFeatures& f, int direction) {
    f.selection.Nudge(direction, false);
}

void SelectionFeature::Resize(WindowFeatures& f, int direction) {
    f.selection.Nudge(direction, true);
}

// One pixel at a time, so a step that would leave the image is not taken.
void SelectionFeature::Nudge(int direction, bool resize) {
    const DentalRAWReader* reader = window_.Session().Reader();
    if (reader == nullptr)
        return;
    // Any other direction value gives no step along that axis.
    const int dx = direction == kLeft ? -1 : direction == kRight ? 1 : 0;
    const int dy = direction == kUp ? -1 : direction == kDown ? 1 : 0;
    // 64-bit bounds let r.x + r.width - 1 be formed without int overflow.
    const int64_t W = reader->Width(), H = reader->Height();
    const auto inside = [&](int64_t x, int64_t y) { return x >= 0 && y >= 0 && x < W && y < H; };
    if (region_.selected()) {
        ImageRegion r = region_.region();
        (resize ? r.width : r.x) += dx;
        (resize ? r.height : r.y) += dy;
        // The first and last pixels of the region must both stay inside the image. On a 200-column
        // image, a region at x 190 of width 10 cannot move right, since its last column would be
        // 200. Resizing below one pixel is refused as well.
        if (r.width < 1 || r.height < 1 || !inside(r.x, r.y) ||
            !inside(int64_t{r.x} + r.width - 1, int64_t{r.y} + r.height - 1))
            return;
        region_.region(r);
    } else if (line_.drawn()) {
        LineTool::Ends e = line_.ends();
        // A move shifts both ends; a resize shifts only the second end.
        if (!resize)
            e.x1 += dx, e.y1 += dy;
        e.x2 += dx, e.y2 += dy;
        if (!inside(e.x1, e.y1) || !inside(e.x2, e.y2))
            return;
        line_.ends(e);
    }
    window_.View().redraw();
}

void SelectionFeature::Subtract(const PixelSpan& frame, const std::string& name) {
    subtrahend_ = frame;
    subtrahendName_ = name;
    // Only the profile is refreshed here; measurements pick up the subtrahend at the next M.
    UpdateProfile();
}

void SelectionFeature::ShowProfile(WindowFeatures& f, int kind) {
    SelectionFeature& s = f.selection;
    s.profileKind_ = kind;
    // The window is made on the first call and reused after that; the kind is stored for later
    // updates.
    if (!s.profile_)
        s.profile_ = std::make_unique<ProfileWindow>(s.window_.Prompts());
    WindowPlacement::ShowBeside(*s.profile_, s.window_.Owner());
    s.UpdateProfile();
}

// The plot counts in image columns or rows, so its readout says where in the
// image a sample lies; what it saves and copies counts from 0.
void SelectionFeature::UpdateProfile() {
    // Nothing is computed while the profile window is closed or hidden; ShowProfile calls again
    // once the window is shown.
    if (!profile_ || !profile_->shown())
        return;
    const ImageSession& session = window_.Session();
    const DentalRAWReader* reader = session.Reader();
    // With no image the span is empty, so a region yields no values.
    const PixelSpan image = reader != nullptr ? PixelSpan::Of(*reader) : PixelSpan{};
    const PixelSpan& b = subtrahend_;
    const bool difference = !b.empty();
    // "jaw - flat.raw": the title cannot be taken for the image's own.
    const std::string name =
        NameBeside(session.Path(), "") + (difference ? " - " + subtrahendName_ : std::string());
    std::vector<double> values;
    int64_t first = 0;
    std::string what = "Profile: no selection";
    char text[160];
    if (region_.selected()) {
        const ImageRegion& r = region_.region();
        ImageRegion clipped;
        const bool columns = profileKind_ != kRowProfile;
        // When ClipTo fails, the values stay empty and first stays 0, while the title still gives
        // the region as drawn.
        if (!image.empty() && r.ClipTo(image.width, image.height, clipped)) {
            if (difference)
                values = columns ? FrameDifference::ColumnProfile(image, b, clipped)
                                 : FrameDifference::RowProfile(image, b, clipped);
            else
                values = columns ? Profiles::ColumnProfile(image, clipped)
                                 : Profiles::RowProfile(image, clipped);
            // The plot starts at the clipped region's first column or row, so a column profile of
            // a region at x 100 plots from column 100.
            first = columns ? clipped.x : clipped.y;
        }
        // snprintf cuts a title longer than 159 characters to fit text.
        std::snprintf(text, sizeof text, "%s profile of %s%d,%d %dx%d, %s",
                      columns ? "Column" : "Row", difference ? "A - B, " : "", r.x, r.y, r.width,
                      r.height, name.c_str());
        what = text;
    } else if (line_.drawn()) {
        const LineTool::Ends& e = line_.ends();
        values = difference ? FrameDifference::LineProfile(image, b, e.x1, e.y1, e.x2, e.y2)
                            : Profiles::LineProfile(image, e.x1, e.y1, e.x2, e.y2);
        std::snprintf(text, sizeof text, "Line profile of %s%d,%d to %d,%d, %s",
                      difference ? "A - B, " : "", e.x1, e.y1, e.x2, e.y2, name.c_str());
        what = text;
    }
    // A corrected frame's profile is not the raw one: the title says which.
    if (session.Corrected())
        what += " (corrected)";
    // With a subtrahend, the CSV name joins A's and B's names around "-minus-", so it differs from
    // A's own profile file.
    const std::string saved = difference ? NameBeside(session.Path(), "-minus-") +
                                               NameBeside(subtrahendName_, "-profile.csv")
                                         : NameBeside(session.Path(), "-profile.csv");
    profile_->profile(what, std::move(values), first, window_.ChooserFolder(), saved);
}

void SelectionFeature::AddMeasurement(WindowFeatures& f, int) {
    SelectionFeature& s = f.selection;
    const ImageSession& session = s.window_.Session();
    const DentalRAWReader* reader = session.Reader();
    if (s.line_.drawn()) {
        // A line cannot be measured, so the reason goes to the status strip through said_.
        s.said_ = "Measure: M measures a region or the whole image, not a line";
        s.window_.LinesChanged();
        return;
    }
    if (reader == nullptr || reader->Pixels().empty()) {
        s.said_ = "Measure: no image to measure";
        s.window_.LinesChanged();
        return;
    }
    // With no region, as in ImageJ, the whole image is measured.
    ImageRegion region;
    // The whole image's width and height are kept unless a region is selected.
    region.width = reader->Width();
    region.height = reader->Height();
    if (s.region_.selected())
        region = s.region_.region();
    MeasurementRow row;
    if (s.Subtracting()) {
        row = s.DifferenceRow(PixelSpan::Of(*reader), region);
        // n is 0 only when DifferenceRow found nothing to measure, and file then holds the reason.
        if (row.n == 0) {
            s.said_ = "Measure: A - B: " + row.file;
            s.window_.LinesChanged();
            return;
        }
    } else {
        row = MeasurementRow::Of(session.Path(), RegionStatistics::Of(*reader, region));
    }
    // The window is created at the first measurement and kept for the next ones.
    if (!s.measurements_)
        s.measurements_ = std::make_unique<MeasurementsWindow>(s.window_.Prompts());
    s.measurements_->add(row, s.window_.ChooserFolder(), session.Corrected());
    WindowPlacement::ShowBeside(*s.measurements_, s.window_.Owner());
}

// The row names both frames, "/data/jaw.raw - flat.raw", so that the table
// (which shows the part after the last slash, "jaw.raw - flat.raw") and the
// CSV both tell it from a row of A; SNR is mean / SD as for a frame.
MeasurementRow SelectionFeature::DifferenceRow(const PixelSpan& a,
                                               const ImageRegion& region) const {
    const FrameDifference::Statistics d = FrameDifference::Of(a, subtrahend_, region);
    MeasurementRow row;
    int32_t median = 0;
    // A difference that has statistics but no median is reported as out of memory; an empty one
    // gives FrameDifference's own reason.
    if (d.empty() || !FrameDifference::Median(a, subtrahend_, region, median)) {
        row.file = d.empty() ? d.failure : "out of memory";
        return row;
    }
    row.file = window_.Session().Path() + " - " + subtrahendName_;
    row.region = d.region;
    row.n = d.n;
    row.mean = d.mean;
    row.sd = d.sd;
    row.min = d.min;
    row.max = d.max;
    row.median = median;
    // With an SD of 0, the row's snr is left as MeasurementRow sets it.
    if (d.sd != 0)
        row.snr = d.mean / d.sd;
    return row;
}
