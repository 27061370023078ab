/*
 * Draw turns a Plot into one SVG string. It gathers the x and y ranges of every usable point of
 * every series and settles both onto whole tick steps. It then appends the frame, the ticks with
 * their labels, the axis labels, and each series with its legend entry, mapping values to pixels
 * inside the margins. Every piece of caller text placed in the markup passes through Escape.
 */
#include "SvgPlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr int kLeft = 70; // room for the y ticks' labels
constexpr int kRight = 20;
constexpr int kTop = 30;    // room for the title
constexpr int kBottom = 45; // room for the x ticks and label

// Tick labels keep six significant digits, so a tick reached as 0.1 + 0.2 still prints as 0.3.
std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

std::string Coordinate(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

// A tick step of 1, 2 or 5 times a power of ten giving about five ticks:
// for 0 .. 37, 10.
double TickStep(double span) {
    // Worked: a span of 40 gives rough 8, power 1 and m 8, so a step of 10; a span of 3 gives
    // rough 0.6, power 0.1 and m 6, so a step of 0.5.
    const double rough = span / 5;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    const double m = rough / power;
    return (m < 1.5 ? 1 : m < 3.5 ? 2 : m < 7.5 ? 5 : 10) * power;
}

struct Range {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    void Add(double v) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    bool Empty() const { return !(low <= high); }
    // A single value gets a range about it; then the range is widened to
    // whole ticks.
    void Settle() {
        // Worked: a lone 50 pads to 45..55, where span 10 gives a step of 2 and the ends round out
        // to 44..56; a lone 0 becomes -1..1.
        if (low == high) {
            const double pad = low == 0 ? 1 : std::fabs(low) * 0.1;
            low -= pad;
            high += pad;
        }
        const double step = TickStep(high - low);
        low = std::floor(low / step) * step;
        high = std::ceil(high / step) * step;
    }
};

} // namespace

std::string SvgPlot::Escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string SvgPlot::Draw(const Plot& plot) {
    auto yOf = [&](double v) { return plot.logY ? std::log10(v) : v; };
    auto usable = [&](double x, double y) {
        // A pair is skipped in both the ranges and the drawing when x or y is not finite, or when
        // y is not positive on a log axis; pairs past the end of the shorter vector are ignored.
        return std::isfinite(x) && std::isfinite(y) && (!plot.logY || y > 0);
    };
    Range xs;
    Range ys;
    for (const Series& s : plot.series)
        for (size_t i = 0; i < s.x.size() && i < s.y.size(); ++i)
            if (usable(s.x[i], s.y[i])) {
                xs.Add(s.x[i]);
                ys.Add(yOf(s.y[i]));
            }
    const bool empty = xs.Empty();
    // With nothing usable the axes still get 0..1, so the frame and ticks draw as usual and a "no
    // data" note is added further down.
    if (empty) {
        xs = Range{0, 1};
        ys = Range{0, 1};
    }
    xs.Settle();
    ys.Settle();
    // The plot area is what the margins leave: 640 - 70 - 20 = 550 by 320 - 30 - 45 = 245 pixels.
    const double plotWidth = SvgPlot::kWidth - kLeft - kRight;
    const double plotHeight = SvgPlot::kHeight - kTop - kBottom;
    auto px = [&](double x) { return kLeft + (x - xs.low) / (xs.high - xs.low) * plotWidth; };
    // SVG's y grows downwards, so the top of the y range maps to kTop and the bottom to the
    // frame's base.
    auto py = [&](double y) {
        return kTop + plotHeight - (y - ys.low) / (ys.high - ys.low) * plotHeight;
    };

    std::string svg = "<svg id=\"" + Escape(plot.id) + "\" class=\"plot\" width=\"" +
                      std::to_string(kWidth) + "\" height=\"" + std::to_string(kHeight) +
                      "\" viewBox=\"0 0 " + std::to_string(kWidth) + " " + std::to_string(kHeight) +
                      "\" role=\"img\">\n";
    svg += "<title>" + Escape(plot.title) + "</title>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    svg += "<text x=\"" + std::to_string(kLeft) +
           "\" y=\"18\" font-size=\"14\" "
           "font-weight=\"bold\">" +
           Escape(plot.title) + "</text>\n";
    svg += "<rect x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(kTop) + "\" width=\"" +
           Coordinate(plotWidth) + "\" height=\"" + Coordinate(plotHeight) +
           "\" fill=\"none\" stroke=\"#444444\"/>\n";
    // The tick step comes from the settled span and can be coarser than the step Settle rounded
    // to: 0..37 settles on step 5 to 0..40, whose ticks then fall every 10.
    const double xStep = TickStep(xs.high - xs.low);
    // The half-step slack keeps the last tick when repeated addition lands a hair above high.
    for (double t = xs.low; t <= xs.high + xStep / 2; t += xStep) {
        const std::string x = Coordinate(px(t));
        svg += "<line x1=\"" + x + "\" x2=\"" + x + "\" y1=\"" + Coordinate(kTop + plotHeight) +
               "\" y2=\"" + Coordinate(kTop + plotHeight + 5) + "\" stroke=\"#444444\"/>";
        svg += "<text x=\"" + x + "\" y=\"" + Coordinate(kTop + plotHeight + 18) +
               "\" font-size=\"11\" text-anchor=\"middle\">" + Number(t) + "</text>\n";
    }
    const double yStep = TickStep(ys.high - ys.low);
    for (double t = ys.low; t <= ys.high + yStep / 2; t += yStep) {
        const std::string y = Coordinate(py(t));
        svg += "<line x1=\"" + std::to_string(kLeft - 5) + "\" x2=\"" + std::to_string(kLeft) +
               "\" y1=\"" + y + "\" y2=\"" + y + "\" stroke=\"#444444\"/>";
        svg += "<text x=\"" + std::to_string(kLeft - 8) + "\" y=\"" + Coordinate(py(t) + 4) +
               "\" font-size=\"11\" text-anchor=\"end\">" +
               Number(plot.logY ? std::pow(10.0, t) : t) + "</text>\n";
    }
    svg += "<text x=\"" + Coordinate(kLeft + plotWidth / 2) + "\" y=\"" +
           std::to_string(kHeight - 8) + "\" font-size=\"12\" text-anchor=\"middle\">" +
           Escape(plot.xLabel) + "</text>\n";
    svg += "<text transform=\"translate(14 " + Coordinate(kTop + plotHeight / 2) +
           ") rotate(-90)\" font-size=\"12\" text-anchor=\"middle\">" + Escape(plot.yLabel) +
           "</text>\n";
    if (empty)
        svg += "<text x=\"" + Coordinate(kLeft + plotWidth / 2) + "\" y=\"" +
               Coordinate(kTop + plotHeight / 2) +
               "\" font-size=\"14\" text-anchor=\"middle\">no data</text>\n";
    int legend = 0;
    for (const Series& s : plot.series) {
        std::string path;
        for (size_t i = 0; i < s.x.size() && i < s.y.size(); ++i) {
            if (!usable(s.x[i], s.y[i]))
                continue;
            const std::string x = Coordinate(px(s.x[i]));
            const std::string y = Coordinate(py(yOf(s.y[i])));
            // Points become circles at once, while a line's points are joined into one path, so a
            // skipped pair is bridged by the segment between its neighbours.
            if (s.points)
                svg += "<circle cx=\"" + x + "\" cy=\"" + y + "\" r=\"3\" fill=\"" +
                       Escape(s.colour) + "\"/>";
            else
                path += (path.empty() ? "M" : " L") + x + " " + y;
        }
        if (!path.empty())
            svg += "<path d=\"" + path + "\" fill=\"none\" stroke=\"" + Escape(s.colour) +
                   "\" stroke-width=\"2\"/>";
        svg += "\n<text x=\"" + Coordinate(kLeft + plotWidth - 8) + "\" y=\"" +
               std::to_string(kTop + 16 + 15 * legend++) +
               "\" font-size=\"11\" text-anchor=\"end\" fill=\"" + Escape(s.colour) + "\">" +
               Escape(s.name) + "</text>\n";
    }
    svg += "</svg>\n";
    return svg;
}
