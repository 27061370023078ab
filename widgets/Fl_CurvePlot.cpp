/*
 * Plots curves over shared abscissae in an FLTK widget. curves() stores the data and calls Ranges
 * to fix the value axis; column() and row() map data into plotarea(); draw() paints the axes,
 * ticks, marks, curves, legend and readout in that order. Pointer events go through hover() and
 * SampleAt to the nearest abscissa, which is kept in hovered_ and turned into the top line by
 * readout(). hovered_ must stay below the number of abscissae.
 */
#include "Fl_CurvePlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include "PlotAxis.h"

using PlotAxis::Label;
using PlotAxis::TickStep;

// This white is the background that draw() fills first.
Fl_CurvePlot::Fl_CurvePlot(int X, int Y, int W, int H) : Fl_Widget(X, Y, W, H) {
    color(FL_WHITE);
}

void Fl_CurvePlot::curves(std::vector<double> x, std::vector<Curve> curves, double xlow,
                          double xhigh) {
    x_ = std::move(x);
    curves_ = std::move(curves);
    xLow_ = xlow;
    // An upper end not above the lower end is widened by one unit, so column() never divides by
    // zero; xlow 2, xhigh 2 gives an axis from 2 to 3.
    xHigh_ = xhigh > xlow ? xhigh : xlow + 1;
    // An index beyond the new abscissae is dropped, so readout() never reads past the end.
    if (hovered_ >= static_cast<int>(x_.size()))
        hovered_ = -1;
    Ranges();
    redraw();
}

void Fl_CurvePlot::xunit(const std::string& unit) {
    xUnit_ = unit;
    redraw();
}

void Fl_CurvePlot::secondscale(double scale, const std::string& unit) {
    secondScale_ = scale > 0 ? scale : 0;
    secondUnit_ = unit;
    redraw();
}

void Fl_CurvePlot::marks(std::vector<Mark> marks) {
    marks_ = std::move(marks);
    redraw();
}

// From 0, so that a transfer function and a spectrum keep their origin.
void Fl_CurvePlot::Ranges() {
    // Both ends start at 0, so the range always contains the origin. Only finite values that have
    // an abscissa count: values 0.02 .. 0.97 give from 0 and to 0.97, and with a step of 0.2 the
    // axis becomes 0 .. 1.
    double from = 0, to = 0;
    for (const Curve& c : curves_)
        for (size_t i = 0; i < c.values.size() && i < x_.size(); ++i)
            if (std::isfinite(c.values[i])) {
                from = std::min(from, c.values[i]);
                to = std::max(to, c.values[i]);
            }
    // With no finite values, or only zeros, the span becomes 1, so TickStep gets a positive span.
    if (!(to > from))
        to = from + 1;
    step_ = TickStep(to - from);
    low_ = std::floor(from / step_) * step_;
    high_ = std::ceil(to / step_) * step_;
}

void Fl_CurvePlot::plotarea(int& X, int& Y, int& W, int& H) const {
    X = x() + kLeft;
    Y = y() + kTop;
    // At least 1 keeps W - 1 and H - 1 from going negative; with W of 1, column() puts every
    // abscissa on X.
    W = std::max(1, w() - kLeft - kRight);
    H = std::max(1, h() - kTop - kBottom);
}

int Fl_CurvePlot::column(double v) const {
    int X, Y, W, H;
    plotarea(X, Y, W, H);
    // For xLow 0, xHigh 0.5 and W 401, the abscissa 0.25 falls on X + 200.
    return X + static_cast<int>(std::lround((v - xLow_) * (W - 1) / (xHigh_ - xLow_)));
}

int Fl_CurvePlot::row(double v) const {
    int X, Y, W, H;
    plotarea(X, Y, W, H);
    // Rows grow downwards, so low sits on the bottom row Y + H - 1 and high on Y.
    return Y + H - 1 - static_cast<int>(std::lround((v - low_) * (H - 1) / (high_ - low_)));
}

int Fl_CurvePlot::SampleAt(int px) const {
    int X, Y, W, H;
    plotarea(X, Y, W, H);
    if (x_.empty() || px < X || px >= X + W)
        return -1;
    // This inverts column(), then lower_bound, which needs x_ ascending, finds the first abscissa
    // not below v. Of the two neighbours the nearer one wins, and a tie goes to the upper. For x_
    // = {0, 0.1, 0.2} and v = 0.14, lower_bound gives index 2, and 0.04 < 0.06 moves it to 1.
    const double v = W == 1 ? xLow_ : xLow_ + (px - X) * (xHigh_ - xLow_) / (W - 1);
    const auto above = std::lower_bound(x_.begin(), x_.end(), v);
    int i = static_cast<int>(above - x_.begin());
    if (i == static_cast<int>(x_.size()) || (i > 0 && v - x_[i - 1] < x_[i] - v))
        --i;
    // The nearest sample lying past the axis's end is not drawn, so it reads as none.
    return x_[i] <= xHigh_ ? i : -1;
}

void Fl_CurvePlot::hover(int px) {
    const int i = SampleAt(px);
    // Motion within the same sample causes no repaint.
    if (i == hovered_)
        return;
    hovered_ = i;
    redraw();
}

std::string Fl_CurvePlot::readout() const {
    if (hovered_ < 0)
        return std::string();
    char text[96];
    std::snprintf(text, sizeof text, "%.4g %s", x_[hovered_], xUnit_.c_str());
    std::string line = text;
    if (secondScale_ > 0) {
        std::snprintf(text, sizeof text, " (%.4g %s)", x_[hovered_] * secondScale_,
                      secondUnit_.c_str());
        line += text;
    }
    const char* between = ": ";
    for (const Curve& c : curves_) {
        // Curves shorter than the abscissae are left out; ": " separates the abscissa from the
        // first value and ", " the values after it.
        if (hovered_ >= static_cast<int>(c.values.size()))
            continue;
        std::snprintf(text, sizeof text, "%s%s %.4g", between, c.name.c_str(), c.values[hovered_]);
        line += text;
        between = ", ";
    }
    return line;
}

int Fl_CurvePlot::handle(int event) {
    switch (event) {
    // Returning 1 for FL_ENTER is what makes FLTK send this widget FL_MOVE and FL_LEAVE.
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

void Fl_CurvePlot::draw() {
    // The clip keeps tick labels and long mark labels inside the widget.
    fl_push_clip(x(), y(), w(), h());
    fl_color(color());
    fl_rectf(x(), y(), w(), h());
    int X, Y, W, H;
    plotarea(X, Y, W, H);
    fl_font(FL_HELVETICA, 10);
    fl_color(FL_BLACK);
    // The axes lie one pixel outside the plot area, left of column X and below row Y + H - 1, so
    // no curve pixel is covered.
    fl_line(X - 1, Y, X - 1, Y + H);
    fl_line(X - 1, Y + H, X + W - 1, Y + H);

    // Half a step of slack keeps rounding in the repeated sum from losing the top tick, and a
    // value within half a step of zero is labelled as exactly 0.
    for (double v = low_; v <= high_ + step_ / 2; v += step_) {
        const int r = row(v);
        fl_line(X - 5, r, X - 2, r);
        fl_draw(Label(std::abs(v) < step_ / 2 ? 0 : v).c_str(), x(), r - 6, kLeft - 8, 12,
                FL_ALIGN_RIGHT, nullptr, 0);
    }
    const double xStep = TickStep(xHigh_ - xLow_);
    // Ticks fall on whole multiples of the step from the first multiple at or above xLow_; the
    // slack of a thousandth of a step keeps the end tick.
    for (double v = std::ceil(xLow_ / xStep) * xStep; v <= xHigh_ + xStep / 1000; v += xStep) {
        const int c = column(v);
        fl_line(c, Y + H + 1, c, Y + H + 4);
        fl_draw(Label(v).c_str(), c - 30, Y + H + 5, 60, 12, FL_ALIGN_CENTER, nullptr, 0);
    }
    fl_draw(xUnit_.c_str(), X, Y + H + 18, W, 12, FL_ALIGN_CENTER, nullptr, 0);
    if (secondScale_ > 0) {
        fl_line(X - 1, Y - 1, X + W - 1, Y - 1);
        const double lo = xLow_ * secondScale_, hi = xHigh_ * secondScale_;
        const double s = TickStep(hi - lo);
        // The top scale ticks on round values of its own unit and places each one by dividing back
        // to the abscissa.
        for (double v = std::ceil(lo / s) * s; v <= hi + s / 1000; v += s) {
            const int c = column(v / secondScale_);
            fl_line(c, Y - 5, c, Y - 2);
            fl_draw(Label(v).c_str(), c - 30, Y - 17, 60, 12, FL_ALIGN_CENTER, nullptr, 0);
        }
        fl_draw(secondUnit_.c_str(), x(), Y - 17, kLeft - 8, 12, FL_ALIGN_RIGHT, nullptr, 0);
    }

    for (const Mark& m : marks_) {
        if (m.x < xLow_ || m.x > xHigh_)
            continue;
        const int c = column(m.x);
        fl_color(kMarkColor);
        fl_line_style(FL_DOT);
        fl_line(c, Y, c, Y + H - 1);
        fl_line_style(0);
        // A mark in the left half gets its label to the right of its line, otherwise to the left,
        // so the label stays inside the plot.
        const bool right = c < X + W / 2;
        fl_draw(m.label.c_str(), right ? c + 4 : c - 204, Y + 2, 200, 12,
                right ? FL_ALIGN_LEFT : FL_ALIGN_RIGHT, nullptr, 0);
    }

    int legend = Y + 16;
    for (const Curve& curve : curves_) {
        fl_color(curve.color);
        const int n = static_cast<int>(std::min(curve.values.size(), x_.size()));
        int last = -1;
        // The loop stops at the first abscissa past xHigh_, which relies on x_ ascending. A sample
        // before xLow_ or a non-finite value breaks the line, and a sample with no drawn sample
        // before it is drawn as a point.
        for (int i = 0; i < n && x_[i] <= xHigh_; ++i) {
            if (x_[i] < xLow_ || !std::isfinite(curve.values[i])) {
                last = -1;
                continue;
            }
            if (last >= 0)
                fl_line(column(x_[last]), row(curve.values[last]), column(x_[i]),
                        row(curve.values[i]));
            else
                fl_point(column(x_[i]), row(curve.values[i]));
            last = i;
        }
        // A legend appears only for two or more curves: names right-aligned at the top right in
        // each curve's colour, 13 pixels apart.
        if (curves_.size() > 1) {
            fl_draw(curve.name.c_str(), X + W - 160, legend, 154, 12, FL_ALIGN_RIGHT, nullptr, 0);
            legend += 13;
        }
    }
    // The readout goes on the top margin, above the second scale's labels.
    const std::string text = readout();
    if (!text.empty()) {
        fl_color(FL_BLACK);
        fl_draw(text.c_str(), X, y() + 3, W, 14, FL_ALIGN_LEFT, nullptr, 0);
    }
    fl_pop_clip();
}
