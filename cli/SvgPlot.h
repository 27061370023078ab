#pragma once

#include <string>
#include <vector>

// A plot as inline SVG for a self-contained page: axes with their ranges
// and labels, one or more series drawn as lines or points. Text is escaped
// for HTML; numbers are laid out on "nice" ticks (1, 2 or 5 times a power
// of ten).
namespace SvgPlot {

struct Series {
    std::string name;
    std::string colour; // a CSS colour, "#1f77b4"
    std::vector<double> x;
    std::vector<double> y;
    bool points = false; // dots at the values instead of a line through them
};

struct Plot {
    std::string id; // the svg element's id
    std::string title;
    std::string xLabel;
    std::string yLabel;
    std::vector<Series> series;
    bool logY = false; // log10 of y; values at or below 0 are left out
};

constexpr int kWidth = 640;
constexpr int kHeight = 320;

// The <svg> element, kWidth x kHeight. A plot without a finite value shows
// its axes and "no data".
std::string Draw(const Plot& plot);

// `text` with &, <, >, " and ' as HTML character references.
std::string Escape(const std::string& text);

} // namespace SvgPlot
