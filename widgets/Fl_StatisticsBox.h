#pragma once

#include <string>

#include <FL/Fl_Box.H>

// The statistics box: its label holds the statistics, top left, and two more
// lines sit at its bottom in the label's font, below the lines the
// statistics can take: the selection's measurement, and under it, on the
// bottom row, the pointer readout. What a tool found in the frame (the
// defect map) sits at the right end of the top row, beside the label's first
// line, which is the shortest: the box has no free row for it.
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
    // The text at the top row's right end, cut on its left where it would
    // reach the label's first line; "" leaves it blank. Redraws as readout().
    void toolline(const std::string& text);
    const std::string& toolline() const { return toolline_; }
    // True when `text` fits, uncut, at the top row's right end beside the
    // first line of `label` (or is empty).
    bool toolfits(const std::string& label, const std::string& text) const;
};
