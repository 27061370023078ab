#pragma once

#include <string>

#include <FL/Fl_Box.H>

// The statistics box: its label holds the statistics, top left, and three
// more lines sit at its bottom in the label's font, below the lines the
// statistics can take: what a tool found in the frame (the defect map), the
// selection's measurement under it, and on the bottom row the pointer
// readout.
class Fl_StatisticsBox : public Fl_Box {
    std::string readout_;
    std::string regionline_;
    std::string toolline_;

protected:
    void draw() override;

public:
    Fl_StatisticsBox(int X, int Y, int W, int H, const char* label = nullptr);

    // The bottom line; "" leaves it blank. Requests a redraw only when the
    // text changes, so a pointer that moves within one pixel costs nothing.
    void readout(const std::string& text);
    const std::string& readout() const { return readout_; }
    // The line above the readout; "" leaves it blank. Redraws as readout().
    void regionline(const std::string& text);
    const std::string& regionline() const { return regionline_; }
    // The line above the region line; "" leaves it blank. Redraws as readout().
    void toolline(const std::string& text);
    const std::string& toolline() const { return toolline_; }
};
