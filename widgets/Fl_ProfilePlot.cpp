/*
 * Plots a sequence of levels as a polyline and tracks the sample under the pointer. profile()
 * stores the data and calls Ranges(), which sets the level axis ends and tick step that draw()
 * scales by, so values_ must never change without Ranges() running after it. SampleAt() inverts
 * draw()'s column mapping; hover() and the pointer events set hovered_ from it, and readout()
 * formats that sample for the top row.
 */
#include "Fl_ProfilePlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include "PlotAxis.h"

using PlotAxis::Label;
using PlotAxis::TickStep;

Fl_ProfilePlot::Fl_ProfilePlot(int X, int Y, int W, int H) : Fl_Widget(X, Y, W, H) {
    color(FL_WHITE);
}

void Fl_ProfilePlot::profile(std::vector<double> values, int64_t first) {
    values_ = std::move(values);
    first_ = first;
    // A hovered index past the new data's end would read out of bounds in readout().
    if (hovered_ >= static_cast<int>(values_.size()))
        hovered_ = -1;
    Ranges();
    redraw();
}

void Fl_ProfilePlot::Ranges() {
    if (values_.empty()) {
        low_ = 0, high_ = 1, levelStep_ = 1;
        return;
    }
    const auto [lo, hi] = std::minmax_element(values_.begin(), values_.end());
    double from = *lo, to = *hi;
    // A flat profile or a single sample is widened by 1 each way, so high_ exceeds low_ and rowOf
    // never divides by zero.
    if (to - from < 1) {
        from -= 1;
        to += 1;
    }
    levelStep_ = TickStep(to - from);
    low_ = std::floor(from / levelStep_) * levelStep_;
    high_ = std::ceil(to / levelStep_) * levelStep_;
}

void Fl_ProfilePlot::plotarea(int& X, int& Y, int& W, int& H) const {
    X = x() + kLeft;
    Y = y() + kTop;
    W = std::max(1, w() - kLeft - kRight);
    H = std::max(1, h() - kTop - kBottom);
}

int Fl_ProfilePlot::SampleAt(int px) const {
    int X, Y, W, H;
    plotarea(X, Y, W, H);
    const int n = static_cast<int>(values_.size());
    if (n == 0 || px < X || px >= X + W)
        return -1;
    // Guards the division by W - 1 below; one sample fills the whole area.
    if (n == 1 || W == 1)
        return 0;
    // Rounds to the nearest sample column: with n = 11 and W = 101, px - X = 47 gives 4.7, so
    // sample 5.
    const long i = std::lround(static_cast<double>(px - X) * (n - 1) / (W - 1));
    return static_cast<int>(std::clamp<long>(i, 0, n - 1));
}

void Fl_ProfilePlot::hover(int px) {
    const int i = SampleAt(px);
    // Skips the redraw while the pointer stays over the same sample.
    if (i == hovered_)
        return;
    hovered_ = i;
    redraw();
}

std::string Fl_ProfilePlot::readout() const {
    if (hovered_ < 0)
        return std::string();
    char text[96];
    std::snprintf(text, sizeof text, "index = %lld, level = %.3f",
                  static_cast<long long>(first_ + hovered_), values_[hovered_]);
    return text;
}

int Fl_ProfilePlot::handle(int event) {
    switch (event) {
    case FL_ENTER:
    case FL_MOVE:
        hover(Fl::event_x());
        return 1;
    case FL_LEAVE:
        hovered_ = -1;
        redraw();
        return 1;
    default:
        return Fl_Widget::handle(event);
    }
}

void Fl_ProfilePlot::draw() {
    fl_push_clip(x(), y(), w(), h());
    fl_color(color());
    fl_rectf(x(), y(), w(), h());
    int X, Y, W, H;
    plotarea(X, Y, W, H);
    fl_font(FL_HELVETICA, 10);
    fl_color(FL_BLACK);
    fl_line(X - 1, Y, X - 1, Y + H);
    fl_line(X - 1, Y + H, X + W - 1, Y + H);

    const int n = static_cast<int>(values_.size());
    auto columnOf = [&](int i) {
        return n == 1
                   ? X + (W - 1) / 2
                   : X + static_cast<int>(std::lround(static_cast<double>(i) * (W - 1) / (n - 1)));
    };
    auto rowOf = [&](double v) {
        return Y + H - 1 - static_cast<int>(std::lround((v - low_) * (H - 1) / (high_ - low_)));
    };

    // The half-step slack keeps float accumulation from dropping the tick at high_.
    for (double v = low_; v <= high_ + levelStep_ / 2; v += levelStep_) {
        const int r = rowOf(v);
        fl_line(X - 5, r, X - 2, r);
        fl_draw(Label(v).c_str(), x(), r - 6, kLeft - 8, 12, FL_ALIGN_RIGHT, nullptr, 0);
    }
    if (n > 0) {
        // At least 1, so index ticks fall on whole indices; the first is the first multiple at or
        // after first_ (step 10, first_ 37: 40).
        const double indexStep = std::max(1.0, TickStep(n - 1));
        for (double i = std::ceil(first_ / indexStep) * indexStep; i <= first_ + n - 1;
             i += indexStep) {
            const int c = columnOf(static_cast<int>(i - first_));
            fl_line(c, Y + H + 1, c, Y + H + 4);
            fl_draw(Label(i).c_str(), c - 30, Y + H + 5, 60, 12, FL_ALIGN_CENTER, nullptr, 0);
        }
        fl_color(kCurveColor);
        // Points drawn after the segments still mark a lone sample, which has no segment.
        for (int i = 1; i < n; ++i)
            fl_line(columnOf(i - 1), rowOf(values_[i - 1]), columnOf(i), rowOf(values_[i]));
        for (int i = 0; i < n; ++i)
            fl_point(columnOf(i), rowOf(values_[i]));
    }
    const std::string text = readout();
    if (!text.empty()) {
        fl_color(FL_BLACK);
        fl_draw(text.c_str(), X, y() + 4, W, 14, FL_ALIGN_LEFT, nullptr, 0);
    }
    fl_pop_clip();
}
