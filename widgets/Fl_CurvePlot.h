#pragma once

#include <string>
#include <vector>

#include <FL/Fl_Widget.H>

// Curves over a common abscissa (a spectrum, a transfer function), with
// ticked and labelled axes, an optional second scale of the abscissa along
// the top (cycles per mm over cycles per pixel), marked abscissae (MTF50)
// and a legend. The abscissa x lies on the plot area's column
// X + round((x - xlow) * (W - 1) / (xhigh - xlow)); a value v on its row
// Y + H - 1 - round((v - low) * (H - 1) / (high - low)), where low and high
// span 0 and every value, widened to whole tick steps (values 0.02 to 0.97
// give 0 to 1 in steps of 0.2). Under the pointer it reads the nearest
// abscissa and every curve's value there, on the top row.
class Fl_CurvePlot : public Fl_Widget {
public:
    struct Curve {
        std::string name;           // in the legend and the readout
        std::vector<double> values; // one per abscissa
        Fl_Color color = FL_BLUE;
    };
    struct Mark {
        double x = 0;
        std::string label; // drawn beside the mark's line, at the top
    };

private:
    std::vector<double> x_;
    std::vector<Curve> curves_;
    std::vector<Mark> marks_;
    double xLow_ = 0;
    double xHigh_ = 1;
    double low_ = 0;
    double high_ = 1;
    double step_ = 0.2;
    double secondScale_ = 0; // 0: no second scale
    std::string xUnit_;
    std::string secondUnit_;
    int hovered_ = -1; // the abscissa under the pointer, -1 for none

    void Ranges();
    int SampleAt(int x) const;

protected:
    void draw() override;

public:
    // Where the curves go, inside the widget: room for the value labels on
    // the left, the abscissa's labels below, the readout and the second
    // scale above.
    static constexpr int kLeft = 64;
    static constexpr int kRight = 14;
    static constexpr int kTop = 40;
    static constexpr int kBottom = 34;
    static constexpr Fl_Color kMarkColor = FL_DARK_RED;

    Fl_CurvePlot(int X, int Y, int W, int H);

    int handle(int event) override;

    // Plots `curves` over the ascending abscissae `x`, the axis drawn from
    // `xlow` to `xhigh` (samples beyond them are left out), and redraws.
    // Empty `x` or `curves` leave the axes bare.
    void curves(std::vector<double> x, std::vector<Curve> curves, double xlow, double xhigh);
    const std::vector<double>& abscissae() const { return x_; }
    const std::vector<Curve>& curves() const { return curves_; }
    // The abscissa's unit ("cycles/pixel"), named on its axis and in the readout.
    void xunit(const std::string& unit);
    // The top scale: the abscissa times `scale` in `unit` ("cycles/mm"); a
    // scale of 0 (or below) takes it away.
    void secondscale(double scale, const std::string& unit);
    double secondscale() const { return secondScale_; }
    void marks(std::vector<Mark> marks);
    const std::vector<Mark>& marks() const { return marks_; }
    // The plot area in window coordinates, and where an abscissa and a value
    // fall in it.
    void plotarea(int& X, int& Y, int& W, int& H) const;
    int column(double x) const;
    int row(double value) const;
    double low() const { return low_; }
    double high() const { return high_; }
    // The pointer readout, "0.25 cycles/pixel (12.5 cycles/mm): MTF 0.7312";
    // "" for none.
    std::string readout() const;
    // Reads the abscissa under window column x out, as the pointer does.
    void hover(int x);
};
