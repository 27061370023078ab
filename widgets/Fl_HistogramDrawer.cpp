#include "Fl_HistogramDrawer.h"

#include <algorithm>
#include <cmath>

#include <FL/fl_draw.H>

Fl_HistogramDrawer::Fl_HistogramDrawer(int x, int y, int w, int h) : Fl_Box(x, y, w, h, nullptr) {
    box(FL_NO_BOX);
}

Fl_HistogramDrawer::~Fl_HistogramDrawer() {
    bins_.clear();
    bins_.shrink_to_fit();
}

void Fl_HistogramDrawer::resize(int x, int y, int w, int h) {
    Fl_Widget::resize(x, y, w, h);
}

void Fl_HistogramDrawer::data(const std::vector<int>& counts) {
    if (drawing_)
        return;
    bins_.clear();
    bins_.insert(bins_.end(), counts.begin(), counts.end());
    findmax();
}

void Fl_HistogramDrawer::highlight(int from, int to) {
    bandStart_ = from;
    bandEnd_ = to;
}

void Fl_HistogramDrawer::showhighlight(bool on) {
    bandShown_ = on;
    redraw();
}

void Fl_HistogramDrawer::levels(int n) {
    levels_ = n;
}

void Fl_HistogramDrawer::findmax() {
    largest_ = 0;
    for (int count : bins_)
        if (count > largest_)
            largest_ = count;
}

int Fl_HistogramDrawer::barheight(int count) const {
    if (count <= 0 || largest_ <= 0)
        return 0;
    if (logScale_) {
        // The product can round to just below h() rows for the largest
        // count itself, which must fill the height.
        if (count >= largest_)
            return h();
        const double bar = std::floor(h() * std::log1p(static_cast<double>(count)) /
                                      std::log1p(static_cast<double>(largest_)));
        return static_cast<int>(bar);
    }
    // Both quotients are single precision: with a largest count of 3 on a
    // 100-row widget the scale is 33.333332f, so the tallest bar is 99 rows.
    const float scale = static_cast<float>(h()) / static_cast<float>(largest_);
    return static_cast<int>(count * static_cast<double>(scale));
}

void Fl_HistogramDrawer::draw() {
    if (drawing_)
        return;
    drawing_ = true;
    fl_push_clip(x(), y(), w(), h());
    Fl_Box::draw();
    fl_color(FL_BLACK);
    fl_rectf(x(), y(), w(), h());

    const int held = static_cast<int>(bins_.size());
    // A level count beyond the bins held is cut to them, so no column can
    // sample past the end.
    const int n = levels_ > 0 ? std::min(levels_, held) : held;
    if (n > 0 && w() > 0) {
        fl_line_style(0, 0, 0);
        const float step = static_cast<float>(n) / static_cast<float>(w());
        // One bin per column, never a scan of the bins in between, so a draw
        // costs the same for 4096 bins as for 65535.
        for (int i = 0; i < w(); ++i) {
            const int bin = std::min(static_cast<int>(i * static_cast<double>(step)), n - 1);
            const int bar = barheight(bins_[bin]);
            fl_color(FL_YELLOW);
            if (bandShown_ && bandStart_ <= bin && bin <= bandEnd_) {
                fl_color(FL_DARK3);
                fl_line(x() + i, y(), x() + i, y() + h());
                fl_color(FL_RED);
            }
            // The last point lies on the row below the widget, where the clip
            // drops it: a bar covers exactly `bar` rows, and a bar of 0 none.
            fl_line(x() + i, y() + h() - bar, x() + i, y() + h());
        }
    }
    fl_pop_clip();
    drawing_ = false;
}
