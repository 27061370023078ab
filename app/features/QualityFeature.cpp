/*
 * Fills the MTF and NPS windows from the selection, the frame on show and the pixel pitch. The
 * constructor registers Update with the selection, so each change of region recomputes both
 * windows, and each update returns at once while its window is missing or hidden. The show
 * commands make a window on first use, place it beside the main window and compute into it;
 * AskPitch changes the pitch, the status line and both windows. The NPS can be taken of the flat
 * reference's mean frame instead, cached in flatLevels_ and rebuilt only when the held reference
 * changes.
 */
#include "QualityFeature.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "DentalRAWReader.h"
#include "EdgeMtf.h"
#include "Fl_CurvePlot.h"
#include "ImageRegion.h"
#include "MeasurementRow.h"
#include "MtfCommand.h"
#include "NoisePowerSpectrum.h"
#include "NpsCommand.h"
#include "Paths.h"
#include "PixelSpan.h"
#include "QualityWindow.h"
#include "WindowPlacement.h"
#include "SelectionFeature.h"
#include "UserPrompts.h"
#include "WindowFeatures.h"
#include "WindowServices.h"

namespace {

// A record's fields as "name = value" lines, so the window states every
// figure and setting the command line's record does, under the same names.
void AddFields(const std::vector<ImageFacts::Field>& fields, std::vector<std::string>& lines) {
    for (const ImageFacts::Field& f : fields)
        lines.push_back(f.name + " = " + (f.kind == ImageFacts::Field::kAbsent ? "none" : f.text));
}

std::string Short(double value) {
    char text[32];
    // %.4g keeps four significant digits: 6.24197 prints as 6.242, and 123456 switches to
    // 1.235e+05.
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

// "0.3121 cycles/pixel (6.242 cycles/mm)"; "not reached by 1 cycle/pixel".
std::string Frequency(const std::optional<double>& f, const std::optional<double>& pitch) {
    if (!f)
        return "not reached by " + Short(EdgeMtf::kMaxFrequency) + " cycle/pixel";
    std::string text = Short(*f) + " cycles/pixel";
    // Cycles per pixel divided by mm per pixel gives cycles per mm: 0.3121 at a 0.05 mm pitch is
    // 6.242.
    if (pitch)
        text += " (" + Short(*f / *pitch) + " cycles/mm)";
    return text;
}

std::string PitchLine(const std::optional<double>& pitch) {
    return pitch ? "Pixel pitch: " + MeasurementRow::Figure(*pitch) + " mm"
                 : "Pixel pitch: none (Ctrl+Shift+P sets it)";
}

std::string RegionName(const ImageRegion& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

} // namespace

QualityFeature::QualityFeature(WindowServices& window, SelectionFeature& selection)
    : window_(window), selection_(selection) {
    selection_.Follow([this] { Update(); });
}

QualityFeature::~QualityFeature() = default;

void QualityFeature::Lines(std::vector<std::string>& lines) const {
    if (pitch_)
        lines.push_back(PitchLine(pitch_));
}

void QualityFeature::Close() {
    if (mtf_)
        mtf_->hide();
    if (nps_)
        nps_->hide();
}

void QualityFeature::ShowMtf(WindowFeatures& f, int) {
    QualityFeature& q = f.quality;
    // Made on first use and kept, so a hidden window is only placed and shown again.
    if (!q.mtf_)
        q.mtf_ = std::make_unique<QualityWindow>(q.window_.Prompts(), "MTF", "Save the MTF as CSV");
    WindowPlacement::ShowBeside(*q.mtf_, q.window_.Owner());
    // Computed after ShowBeside, because UpdateMtf returns early while the window is hidden.
    q.UpdateMtf();
}

void QualityFeature::ShowNps(WindowFeatures& f, int) {
    QualityFeature& q = f.quality;
    // A new window, or one reopened from hidden, starts on the frame; a press while it shows flips
    // to the flat reference and back, but only while the flat reference has frames, so with none
    // held it stays on the frame.
    if (!q.nps_) {
        q.nps_ = std::make_unique<QualityWindow>(q.window_.Prompts(), "NPS", "Save the NPS as CSV");
        q.npsOfFlat_ = false;
    } else if (q.nps_->shown()) {
        q.npsOfFlat_ = !q.npsOfFlat_ && q.window_.Session().Flat().FrameCount() > 0;
    } else {
        q.npsOfFlat_ = false;
    }
    WindowPlacement::ShowBeside(*q.nps_, q.window_.Owner());
    q.UpdateNps();
}

// "0.05" and " 0.05 " set 0.05 mm; "" takes the pitch away; "0", "-1",
// "nan", "inf" and "5 mm" are refused, naming what was typed.
void QualityFeature::AskPitch(WindowFeatures& f, int) {
    QualityFeature& q = f.quality;
    std::string answer;
    if (q.window_.Prompts().Input("Pixel pitch in mm (empty: none):",
                                  q.pitch_ ? MeasurementRow::Figure(*q.pitch_) : "", answer) != 0)
        return;
    // Spaces and tabs are trimmed at both ends: " 0.05 " becomes "0.05"; an all-blank answer gives
    // npos and an empty string, which removes the pitch.
    const size_t from = answer.find_first_not_of(" \t");
    const size_t to = answer.find_last_not_of(" \t");
    const std::string typed = from == std::string::npos ? "" : answer.substr(from, to - from + 1);
    if (typed.empty()) {
        q.pitch_.reset();
    } else {
        char* end = nullptr;
        const double value = std::strtod(typed.c_str(), &end);
        // strtod must use every character, so "5 mm" stops at the space and is refused; isfinite
        // refuses "nan" and "inf", and the negated comparison refuses 0 and -1.
        if (end != typed.c_str() + typed.size() || !std::isfinite(value) || !(value > 0)) {
            q.window_.Prompts().Alert("Not a pixel pitch: \"" + answer +
                                      "\"\nThe pitch is a length in mm above 0, such as 0.02.");
            return;
        }
        q.pitch_ = value;
    }
    // The status strip and both open windows follow the pitch, since both print it and the plots
    // scale by it.
    q.window_.LinesChanged();
    q.Update();
}

void QualityFeature::Update() {
    UpdateMtf();
    UpdateNps();
}

void QualityFeature::UpdateMtf() {
    if (!mtf_ || !mtf_->shown())
        return;
    const ImageSession& session = window_.Session();
    const DentalRAWReader* reader = session.Reader();
    // Without a reader the span stays empty, which the branch below reports as no image.
    const PixelSpan image = reader != nullptr ? PixelSpan::Of(*reader) : PixelSpan{};
    std::string what = "MTF: no region";
    std::vector<std::string> lines;
    std::string csv;
    EdgeMtf mtf;
    bool measured = false;
    // The region is checked first, so with neither a region nor an image the line asks for a
    // region.
    if (!selection_.Region().selected()) {
        lines.push_back("No MTF: select a region over a slanted edge (Shift+drag)");
    } else if (image.empty()) {
        lines.push_back("No MTF: no image");
    } else {
        const ImageRegion& r = selection_.Region().region();
        what = "MTF of " + RegionName(r) + ", " + NameOf(session.Path());
        std::string reason;
        try {
            // A bad_alloc becomes the shown reason instead of propagating out of this call.
            measured = EdgeMtf::Measure(image, r, EdgeMtf::Settings(), mtf, reason);
        } catch (const std::bad_alloc&) {
            reason = "out of memory";
        }
        if (!measured)
            lines.push_back("No MTF: " + reason);
    }
    // The suffix is added even when nothing was measured, so the title always tells whether the
    // frame is corrected.
    if (session.Corrected())
        what += " (corrected)";
    Fl_CurvePlot* plot = mtf_->Plot();
    plot->xunit("cycles/pixel");
    // With no pitch the second scale gets 0; at 0.05 mm it gets 20 cycles/mm per cycle/pixel.
    plot->secondscale(pitch_ ? 1 / *pitch_ : 0, "cycles/mm");
    if (measured) {
        const SlantedEdge& e = mtf.edge;
        lines.push_back(std::string(e.direction == SlantedEdge::Direction::kVertical
                                        ? "Vertical"
                                        : "Horizontal") +
                        " edge at " + Short(e.angleDegrees) + " degrees, " +
                        (e.polarity > 0 ? "rising" : "falling"));
        lines.push_back("MTF50: " + Frequency(mtf.mtf50, pitch_));
        lines.push_back("MTF10: " + Frequency(mtf.mtf10, pitch_));
        lines.push_back("MTF at Nyquist (0.5 cycles/pixel): " + Short(mtf.mtfAtNyquist));
        lines.push_back(PitchLine(pitch_));
        lines.push_back("");
        AddFields(MtfCommand::EdgeFields(mtf, pitch_), lines);
        AddFields(MtfCommand::SettingsFields(mtf.settings), lines);
        csv = MtfCommand::Table(mtf, pitch_);
        // Only MTF50 is marked, and not at all when the curve does not fall to it by
        // kMaxFrequency.
        std::vector<Fl_CurvePlot::Mark> marks;
        if (mtf.mtf50)
            marks.push_back({*mtf.mtf50, "MTF50 " + Frequency(mtf.mtf50, pitch_)});
        plot->marks(std::move(marks));
        plot->curves(mtf.frequencies, {{"MTF", mtf.mtf, FL_BLUE}}, 0, EdgeMtf::kMaxFrequency);
    } else {
        // Marks and curves are emptied so an earlier result does not stay on the plot; csv stays
        // empty too.
        plot->marks({});
        plot->curves({}, {}, 0, EdgeMtf::kMaxFrequency);
    }
    mtf_->result(what, std::move(lines), std::move(csv), window_.ChooserFolder(),
                 NameBeside(session.Path(), "-mtf.csv"));
}

bool QualityFeature::FlatFrame() {
    const ImageSession::Reference& flat = window_.Session().Held(ImageSession::Kind::kFlat);
    // An empty reference or a zero width returns false, which also keeps the height division in
    // UpdateNps from dividing by zero.
    if (flat->FrameCount() == 0 || flat->Width() <= 0)
        return false;
    // The same reference object as last time means flatLevels_ already holds its mean.
    if (flat == flatFrom_)
        return true;
    const uint64_t n = flat->FrameCount();
    try {
        flatLevels_.resize(flat->Sums().size());
        for (size_t i = 0; i < flatLevels_.size(); ++i)
            flatLevels_[i] = static_cast<uint16_t>((flat->Sums()[i] + n / 2) / n);
    } catch (const std::bad_alloc&) {
        // Both are cleared so the next call rebuilds instead of trusting a partial mean.
        flatLevels_.clear();
        flatFrom_.reset();
        return false;
    }
    flatFrom_ = flat;
    return true;
}

void QualityFeature::UpdateNps() {
    if (!nps_ || !nps_->shown())
        return;
    const ImageSession& session = window_.Session();
    std::vector<std::string> lines;
    std::string source;
    PixelSpan frame;
    // When the flat frame cannot be made, npsOfFlat_ is reset below, so the window falls back to
    // the frame and the next N starts from it.
    if (npsOfFlat_ && FlatFrame()) {
        const int32_t width = flatFrom_->Width();
        // The height is the level count over the width, which FlatFrame has checked is above 0.
        frame = PixelSpan{flatLevels_.data(), width,
                          static_cast<int32_t>(flatLevels_.size() / static_cast<size_t>(width))};
        source = "the flat reference";
        lines.push_back("Of the flat reference held: the mean of " +
                        std::to_string(flatFrom_->FrameCount()) +
                        " frames, rounded to whole levels (N again: the frame on show)");
    } else {
        npsOfFlat_ = false;
        const DentalRAWReader* reader = session.Reader();
        if (reader != nullptr)
            frame = PixelSpan::Of(*reader);
        source = NameOf(session.Path()) + (session.Corrected() ? " (corrected)" : "");
        lines.push_back(
            "Of the frame on show" +
            std::string(session.Corrected() ? ", corrected" : ", as read") +
            (session.Flat().FrameCount() > 0 ? " (N again: the flat reference held)" : ""));
    }
    const bool region = selection_.Region().selected();
    // Without a selection the area is the whole frame; an empty frame gives 0x0 and Measure is
    // skipped, leaving the reason "no image".
    const ImageRegion area =
        region ? selection_.Region().region() : ImageRegion{0, 0, frame.width, frame.height};
    std::string what =
        "NPS of " + (region ? RegionName(area) : std::string("the whole frame")) + ", " + source;
    NoisePowerSpectrum nps;
    std::string reason = "no image";
    bool measured = false;
    if (!frame.empty()) {
        try {
            measured = NoisePowerSpectrum::Measure({frame}, area, NoisePowerSpectrum::Settings(),
                                                   nps, reason);
        } catch (const std::bad_alloc&) {
            reason = "out of memory";
        }
    }
    std::string csv;
    Fl_CurvePlot* plot = nps_->Plot();
    plot->xunit("cycles/pixel");
    plot->secondscale(pitch_ ? 1 / *pitch_ : 0, "cycles/mm");
    if (measured) {
        lines.push_back(PitchLine(pitch_));
        lines.push_back(std::string("NPS in ") + (pitch_ ? "DN^2 mm^2" : "DN^2 pixel^2") +
                        "; variance " + Short(nps.variance) + ", integral " + Short(nps.integral) +
                        " DN^2");
        lines.push_back("");
        AddFields(NpsCommand::SpectrumFields(nps, pitch_, ""), lines);
        csv = NpsCommand::Table(nps, pitch_);
        // With a pitch, the plotted values in pixel² are multiplied by pitch² for mm²: at 0.05 mm
        // each is multiplied by 0.0025.
        const double scale = pitch_ ? *pitch_ * *pitch_ : 1.0;
        std::vector<Fl_CurvePlot::Curve> curves = {{"horizontal", nps.horizontal, FL_BLUE},
                                                   {"vertical", nps.vertical, FL_RED},
                                                   {"radial", nps.radial, FL_DARK_GREEN}};
        for (Fl_CurvePlot::Curve& c : curves)
            for (double& v : c.values)
                v *= scale;
        // The axis ends at 0.5 cycles/pixel, the Nyquist frequency.
        plot->curves(nps.frequencies, std::move(curves), 0, 0.5);
    } else {
        lines.push_back("No NPS: " + reason);
        plot->curves({}, {}, 0, 0.5);
    }
    nps_->result(what, std::move(lines), std::move(csv), window_.ChooserFolder(),
                 NameBeside(session.Path(), "-nps.csv"));
}
