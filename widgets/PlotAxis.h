#pragma once

#include <string>

// The ticks the plots put on their axes.
namespace PlotAxis {

// The 1, 2, 5 times a power of ten nearest above span / 5, so an axis gets
// about five ticks: 993 gives 200; 1 for a span that is not positive.
double TickStep(double span);
// A tick's label, as %g writes it: 0.2, 1000, 1e+06.
std::string Label(double value);

} // namespace PlotAxis
