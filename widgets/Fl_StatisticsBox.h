#pragma once

#include <string>

#include <FL/Fl_Box.H>

// The statistics box: its label holds the statistics, top left, and one more
// line, the pointer readout, sits on its bottom row in the label's font,
// below the lines the statistics can take.
class Fl_StatisticsBox : public Fl_Box {
    std::string readout_;

protected:
    void draw() override;

public:
    Fl_StatisticsBox(int X, int Y, int W, int H, const char* label = nullptr);

    // The bottom line; "" leaves it blank. Requests a redraw only when the
    // text changes, so a pointer that moves within one pixel costs nothing.
    void readout(const std::string& text);
    const std::string& readout() const { return readout_; }
};
