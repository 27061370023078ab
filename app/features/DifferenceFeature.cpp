/*
 * A - B: the frame on show (A) minus a second frame B, shown as a diverging-colour picture with
 * statistics on the strip. B comes from the chooser (Switch, Choose) or, while the view is on,
 * from a dropped file; Take loads it and checks its size against A's. Show then corrects B as A
 * was (Prepare), paints the difference (Render), puts the picture in the window, gives B to the
 * selection and sends the pixel readout to PixelText. fresh_ tells whether picture_ still matches
 * A and B. Session changes clear it and the statistics cache, then show again. The statistics line
 * is cached for one region and recomputed only when the region or the frames change.
 */
#include "DifferenceFeature.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <new>

#include <FL/Fl_Image.H>

#include "ColourTable.h"
#include "DentalRAWReader.h"
#include "FilesFeature.h"
#include "Fl_Direct_RGB_Image.h"
#include "FlatFieldCorrection.h"
#include "FrameDifference.h"
#include "LevelColours.h"
#include "Paths.h"
#include "PixelBands.h"
#include "SelectionFeature.h"
#include "UserPrompts.h"
#include "UsableCores.h"
#include "ViewFeature.h"
#include "WindowFeatures.h"
#include "WindowServices.h"

namespace {

const char kChooserTitle[] = "Choose the frame B to subtract (A - B)";
const char kChooserFilter[] = " RAW Image\t*.raw\n";

// An empty result gives the region and the failure; otherwise the count, mean, SD and extremes.
// snprintf cuts anything past the 200-byte buffer.
std::string StatisticsText(const FrameDifference::Statistics& s) {
    const ImageRegion& r = s.region;
    char text[200];
    if (s.empty())
        std::snprintf(text, sizeof text, "A - B %d,%d %dx%d: %s", r.x, r.y, r.width, r.height,
                      s.failure.c_str());
    else
        std::snprintf(text, sizeof text,
                      "A - B %d,%d %dx%d: n=%lld mean=%.3f SD=%.3f min=%d max=%d", r.x, r.y,
                      r.width, r.height, static_cast<long long>(s.n), s.mean, s.sd, s.min, s.max);
    return text;
}

} // namespace

DifferenceFeature::DifferenceFeature(WindowServices& window, SelectionFeature& selection,
                                     ViewFeature& view, FilesFeature& files)
    : window_(window), selection_(selection), view_(view),
      colours_(std::make_unique<LevelColours>()) {
    window_.Session().Subscribe([this](ImageSession::Change c) { Changed(c); });
    // Drops reach Dropped, which takes them only while the view is on.
    files.DropsTo([this](const std::string& path) { return Dropped(path); });
}

DifferenceFeature::~DifferenceFeature() = default;

PixelSpan DifferenceFeature::A() const {
    const DentalRAWReader* reader = window_.Session().Reader();
    return reader != nullptr ? PixelSpan::Of(*reader) : PixelSpan{};
}

PixelSpan DifferenceFeature::Frame() const {
    if (!b_)
        return PixelSpan{};
    PixelSpan span = PixelSpan::Of(*b_);
    // The corrected levels point into corrected_, which must not be reallocated while the span is
    // in use; the width and height stay B's.
    if (bCorrected_)
        span.levels = corrected_.data();
    return span;
}

void DifferenceFeature::Changed(ImageSession::Change change) {
    // The sensor maximum changes neither A - B nor its statistics.
    if (change == ImageSession::Change::kSensorMaximum)
        return;
    statisticsValid_ = false;
    fresh_ = false;
    if (change == ImageSession::Change::kFrame)
        said_.clear();
    // A new A, or A corrected otherwise: B follows, or the view goes off
    // with the reason when B no longer fits.
    if (on_)
        Show();
}

void DifferenceFeature::Lines(std::vector<std::string>& lines) const {
    if (on_) {
        const PixelSpan a = A();
        ImageRegion region;
        region.width = a.width;
        region.height = a.height;
        // The statistics cover the whole frame unless a selection gives a region.
        if (selection_.Region().selected())
            region = selection_.Region().region();
        // The cached line is reused while the region is the same; e.g. a selection moved from
        // 10,10 20x20 to 11,10 20x20 recomputes. Render fills the cache for the whole frame, so
        // the first line needs no second pass.
        if (!statisticsValid_ ||
            !(region.x == statisticsRegion_.x && region.y == statisticsRegion_.y &&
              region.width == statisticsRegion_.width &&
              region.height == statisticsRegion_.height)) {
            statisticsLine_ = StatisticsText(FrameDifference::Of(a, Frame(), region));
            statisticsRegion_ = region;
            statisticsValid_ = true;
        }
        lines.push_back(statisticsLine_);
        char ends[120];
        // The colour window is symmetric about 0, so its Hi gives both ends: -Hi blue, Hi red.
        std::snprintf(ends, sizeof ends, ", colours -%d blue, 0 white, %d red", colourWindow_.Hi(),
                      colourWindow_.Hi());
        lines.push_back("B: " + ShownName(NameOf(path_)) + (bCorrected_ ? " (corrected)" : "") +
                        ends);
    }
    if (!said_.empty())
        lines.push_back(said_);
}

void DifferenceFeature::Switch(WindowFeatures& f, int) {
    DifferenceFeature& d = f.difference;
    if (d.on_) {
        d.Hide();
        return;
    }
    if (d.A().empty()) {
        d.Said("Difference: no image on show");
        return;
    }
    // A B already held is reused; without one the chooser opens, and a dismissed chooser leaves
    // the view off.
    if (!d.Held() && !d.ChooseFrame())
        return;
    d.Show();
}

void DifferenceFeature::Choose(WindowFeatures& f, int) {
    DifferenceFeature& d = f.difference;
    if (d.A().empty()) {
        d.Said("Difference: no image on show");
        return;
    }
    if (d.ChooseFrame())
        d.Show();
}

bool DifferenceFeature::ChooseFrame() {
    UserPrompts& prompts = window_.Prompts();
    std::string chosen;
    const std::string folder = window_.ChooserFolder();
    // A non-zero return means the chooser was dismissed: no alert.
    if (prompts.ChooseFile(kChooserTitle, kChooserFilter, folder.c_str(), chosen) != 0)
        return false;
    if (chosen.empty()) {
        prompts.Alert("No image selected.");
        return false;
    }
    return Take(chosen);
}

bool DifferenceFeature::Dropped(const std::string& path) {
    if (!on_)
        return false;
    // While on, the drop is claimed even when Take fails, since Take has already alerted; while
    // off, false leaves the file to others.
    if (Take(path))
        Show();
    return true;
}

bool DifferenceFeature::Take(const std::string& path) {
    UserPrompts& prompts = window_.Prompts();
    try {
        auto reader = std::make_unique<DentalRAWReader>();
        if (!reader->Load(path)) {
            prompts.Alert("Failed to load the difference frame:\n" + ShownName(path) + "\n" +
                          reader->LastFailure());
            return false;
        }
        std::string reason;
        // B is checked against A before it replaces the B held, so a wrong-sized file leaves the
        // old B in place.
        if (!FrameDifference::SameSize(A(), PixelSpan::Of(*reader), reason)) {
            prompts.Alert("The difference frame must be the size of the image on show:\n" +
                          ShownName(path) + "\n" + reason);
            return false;
        }
        // The span given to the selection is B's: it goes before B does.
        selection_.Subtract(PixelSpan{}, std::string());
        b_ = std::move(reader);
        bCorrected_ = false;
        // fresh_ false forces Prepare and Render at the next Show, since the picture is of the old
        // B.
        fresh_ = false;
        path_ = path;
        said_.clear();
        return true;
    } catch (const std::bad_alloc&) {
        prompts.Alert("Failed to load the difference frame:\n" + ShownName(path) +
                      "\nout of memory");
        return false;
    }
}

// As the command line does: B goes through the correction A went through,
// so that a difference of two corrected frames is not one of a corrected
// and a raw one.
bool DifferenceFeature::Prepare() {
    const ImageSession& session = window_.Session();
    bCorrected_ = false;
    if (!session.Corrected())
        return true;
    CorrectedFrame frame;
    // corrected_'s buffer is lent to the frame and swapped back even on failure, so its capacity
    // is reused from one B to the next.
    frame.pixels.swap(corrected_);
    std::string reason;
    bool done = false;
    try {
        done = session.Correction().Apply(b_->Pixels(), frame, reason);
    } catch (const std::bad_alloc&) {
        reason = "out of memory";
    }
    corrected_.swap(frame.pixels);
    if (!done) {
        window_.Prompts().Alert("The difference frame cannot be corrected:\n" + ShownName(path_) +
                                "\n" + reason);
        return false;
    }
    bCorrected_ = true;
    return true;
}

void DifferenceFeature::Show() {
    std::string reason;
    // Without B or without an image, the view goes off.
    if (!b_ || A().empty()) {
        Hide();
        return;
    }
    // The selection lets go of B's span before any check, so that no failure below leaves it
    // pointing at levels that may change.
    selection_.Subtract(PixelSpan{}, std::string());
    if (!FrameDifference::SameSize(A(), PixelSpan::Of(*b_), reason)) {
        window_.Prompts().Alert("The difference view needs a frame B of the size of the "
                                "image on show:\n" +
                                ShownName(path_) + "\n" + reason);
        Hide();
        return;
    }
    // A fresh picture is reused: switching back on with the same A and B neither corrects nor
    // paints again.
    if (!fresh_) {
        if (!Prepare()) {
            Hide();
            return;
        }
        if (!Render()) {
            Hide();
            Said("Difference: no memory for the picture of A - B");
            return;
        }
        fresh_ = true;
    }
    on_ = true;
    said_.clear();
    window_.Picture(picture_.get());
    selection_.Subtract(Frame(), ShownName(NameOf(path_)));
    // While on, the pixel readout gives A, B and A - B; Hide puts the usual readout back.
    view_.ReadoutBy([this](int32_t column, int32_t row, std::string& text) {
        return PixelText(column, row, text);
    });
    window_.LinesChanged();
}

void DifferenceFeature::Hide() {
    const bool was = on_;
    on_ = false;
    selection_.Subtract(PixelSpan{}, std::string());
    view_.ReadoutBy(nullptr);
    // The window's picture is cleared only when this view was showing, so Hide while already off
    // leaves the normal picture alone.
    if (was)
        window_.Picture(nullptr);
    window_.LinesChanged();
}

// One pass counts the differences for the window, one paints them through a
// table of every value, each split into bands over the usable cores, at most
// kMostBands: both passes are bound by memory traffic, which more threads do
// not widen, and each band zeroes and merges 512 KiB of counters of its own
// (a 2000 x 1504 pair counted in 2.1 ms on 4 bands, in 3.5 ms on 8; the
// one-thread count before took 3.9 ms, and its paint through gathers 5.8).
bool DifferenceFeature::Render() {
    constexpr unsigned kMostBands = 4;
    // Computed once per run: the usable cores, capped at kMostBands.
    static const unsigned cores = std::min(UsableCores(), kMostBands);
    const PixelSpan a = A();
    const PixelSpan b = Frame();
    const size_t n = static_cast<size_t>(a.width) * static_cast<size_t>(a.height);
    // The RGB buffer holds 3 bytes per pixel and must stay within INT_MAX; a 2000 x 1504 frame
    // needs 9,024,000 bytes.
    if (n > static_cast<size_t>(INT_MAX) / 3)
        return false;
    const unsigned bands = PixelBands::For(n, cores);
    try {
        std::vector<uint64_t> counts;
        if (!FrameDifference::Count(a, b, bands, counts))
            return false;
        // The whole frame's statistics come from the same counts, exactly as
        // Of would give them: no second pass for the strip.
        ImageRegion whole;
        whole.width = a.width;
        whole.height = a.height;
        statisticsLine_ = StatisticsText(FrameDifference::OfCounts(counts, whole));
        statisticsRegion_ = whole;
        statisticsValid_ = true;
        DisplayWindow spread;
        // m is at least 1 so that the window -m .. m is never empty; an auto spread of -40 .. 25
        // gives m = 40 and the window -40 .. 40.
        int32_t m = 1;
        if (DisplayWindow::Auto(counts, LevelColours::kLowest, spread)) {
            m = spread.Hi() > m ? spread.Hi() : m;
            m = -spread.Lo() > m ? -spread.Lo() : m;
        }
        ColourTable table;
        if (!DisplayWindow::Make(-m, m, colourWindow_) || !ColourTable::Named("diverging", table) ||
            !colours_->Set(table, colourWindow_))
            return false;
        // The image is released before rgb_ is rewritten, as it reads its pixels from rgb_; after
        // a failure picture_ stays null.
        picture_.reset();
        if (!colours_->RenderDifference(a.levels, b.levels, n, rgb_, bands))
            return false;
        picture_ = std::make_unique<Fl_Direct_RGB_Image>(rgb_.data(), a.width, a.height, 3);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void DifferenceFeature::Said(const std::string& text) {
    said_ = text;
    window_.LinesChanged();
}

bool DifferenceFeature::PixelText(int32_t column, int32_t row, std::string& text) const {
    const DentalRAWReader* reader = window_.Session().Reader();
    const PixelSpan b = Frame();
    uint16_t level = 0;
    // No readout while off, without an image, outside B, or where A has no level.
    if (!on_ || reader == nullptr || column >= b.width || row >= b.height ||
        !reader->LevelAt(column, row, level))
        return false;
    const int32_t other = b.At(column, row);
    text = "A = " + std::to_string(level) + ", B = " + std::to_string(other) +
           ", A - B = " + std::to_string(static_cast<int32_t>(level) - other);
    return true;
}
