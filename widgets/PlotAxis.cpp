/*
 * Picks a round tick spacing and formats tick labels for plot axes.
 */
#include "PlotAxis.h"

#include <cmath>
#include <cstdio>

double PlotAxis::TickStep(double span) {
    if (!(span > 0))
        return 1;
    const double raw = span / 5;
    // For 993, raw is 198.6 and power is 100; 2 × 100 is the first multiple that reaches it.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw)
            return m * power;
    return 10 * power;
}

std::string PlotAxis::Label(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}
