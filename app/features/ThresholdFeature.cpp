#include "ThresholdFeature.h"

#include <cstdint>
#include <cstdio>

#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Slider.H>

#include "Fl_HistogramDrawer.h"
#include "WindowFeatures.h"
#include "WindowServices.h"

namespace {

// Wider than any slider label, so that setting it first makes the toolkit
// clear the whole label area before the shorter new text is drawn.
const char kBlankLabel[] = "               ";
// The slider labels point at their text, so these outlive the sliders; they
// are only ever written with snprintf.
char lowLabel[12];
char highLabel[12];

} // namespace

void ThresholdFeature::Controls(Fl_Check_Button& check, Fl_Slider& low, Fl_Slider& high) {
    check_ = &check;
    low_ = &low;
    high_ = &high;
}

bool ThresholdFeature::On() const {
    return check_->value() > 0;
}

void ThresholdFeature::Toggle() {
    const ThresholdInfo& threshold = window_.Session().Threshold();
    check_->deactivate();
    if (On()) {
        low_->activate();
        high_->activate();
        if (threshold.time != 0) {
            low_->value(threshold.min);
            high_->value(threshold.max);
            SlidersChanged();
        }
    } else {
        low_->deactivate();
        high_->deactivate();
        window_.Busy(true);
        window_.ShowStatistics();
        window_.Render(false);
        window_.Busy(false);
    }
    check_->activate();
}

void ThresholdFeature::SlidersChanged() {
    ThresholdInfo& threshold = window_.Session().Threshold();
    if (!On() || threshold.time == 0)
        return;

    const int low = static_cast<int>(low_->value());
    int high = static_cast<int>(high_->value());
    // Whichever slider moved, the upper bound ends one above a lower bound
    // that passed it: low 700 with high 650 gives high 701.
    if (low > high) {
        high = low + 1;
        high_->value(high);
    }

    std::snprintf(lowLabel, sizeof lowLabel, " %d ", low);
    low_->label(kBlankLabel);
    low_->label(lowLabel);
    std::snprintf(highLabel, sizeof highLabel, " %d ", high);
    high_->label(kBlankLabel);
    high_->label(highLabel);

    threshold.min = static_cast<uint16_t>(low);
    threshold.max = static_cast<uint16_t>(high);
    threshold.wide = static_cast<uint16_t>(threshold.max - threshold.min);

    window_.ShowStatistics();
    window_.ShowHistogram();
    RenderThresholded();
}

void ThresholdFeature::RenderThresholded() {
    window_.Busy(true);
    window_.ShowStatistics();
    window_.Render(true);
    window_.Busy(false);
}

void ThresholdFeature::SwitchOff() {
    if (On()) {
        check_->value(0);
        Toggle();
    }
}

void ThresholdFeature::Suspend() {
    check_->value(0);
    low_->deactivate();
    high_->deactivate();
}

void ThresholdFeature::SwitchThreshold(WindowFeatures& f, int) {
    ThresholdFeature& t = f.threshold;
    if (!t.check_->active())
        return;
    t.check_->value(t.On() ? 0 : 1);
    t.Toggle();
}

void ThresholdFeature::SwitchLogHistogram(WindowFeatures& f, int) {
    Fl_HistogramDrawer& histogram = f.threshold.window_.HistogramView();
    histogram.logscale(!histogram.logscale());
    histogram.redraw();
}
