#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <FL/Fl_Widget.H>

// A level profile as a curve: the index (image pixels) across, the level up,
// with ticked and labelled axes. Sample i of n lies on the plot area's column
// X + round(i * (W - 1) / (n - 1)) (the middle column for n = 1); level v on
// its row Y + H - 1 - round((v - low) * (H - 1) / (high - low)), where low
// and high are the level axis's ends: the data's range widened to whole tick
// steps (levels 1003 to 1996 give 1000 to 2000 in steps of 200). Under the
// pointer it reads the index and the level of the nearest sample, from the
// data, on the top row.
class Fl_ProfilePlot : public Fl_Widget {
    std::vector<double> values_;
    int64_t first_ = 0; // the index of values_[0]
    double low_ = 0;
    double high_ = 1;
    double levelStep_ = 1;
    int hovered_ = -1; // the sample under the pointer, -1 for none

    void Ranges();
    int SampleAt(int x) const;

protected:
    void draw() override;

public:
    // Where the curve goes, inside the widget: room for the level labels on
    // the left, the index labels below and the readout above.
    static constexpr int kLeft = 60;
    static constexpr int kRight = 12;
    static constexpr int kTop = 22;
    static constexpr int kBottom = 32;
    static constexpr Fl_Color kCurveColor = FL_BLUE;

    Fl_ProfilePlot(int X, int Y, int W, int H);

    int handle(int event) override;

    // Plots `values`, the first at index `first` (an image column, an image
    // row, or 0 for a line's first end), and redraws.
    void profile(std::vector<double> values, int64_t first);
    const std::vector<double>& values() const { return values_; }
    int64_t first() const { return first_; }
    // The plot area in window coordinates.
    void plotarea(int& X, int& Y, int& W, int& H) const;
    double low() const { return low_; }
    double high() const { return high_; }
    // The pointer readout, "index = 12, level = 1144.847"; "" for none.
    std::string readout() const;
    // Reads the sample under window column x out, as the pointer does.
    void hover(int x);
};
