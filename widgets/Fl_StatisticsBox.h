#pragma once

#include <string>
#include <vector>

#include <FL/Fl_Box.H>

// The statistics box: its label holds the statistics, top left, and a status
// strip of its own runs along its bottom in the label's font: the pointer
// readout on the last row and, on the rows above it, the lines the window's
// tools show (a selection's measurement, the defect map, the calibration).
// The label is drawn only above the strip, so the two never share a pixel,
// and the strip's rows are fixed: a line that comes or goes moves nothing.
class Fl_StatisticsBox : public Fl_Box {
    std::string readout_;
    std::vector<std::string> toollines_;
    int toolrows_ = 1;
    int pitch_ = 14;

protected:
    void draw() override;

public:
    Fl_StatisticsBox(int X, int Y, int W, int H, const char* label = nullptr);

    // The bottom row; "" leaves it blank. Requests a redraw only when the
    // text changes, so a pointer that moves within one pixel costs nothing.
    void readout(const std::string& text);
    const std::string& readout() const { return readout_; }
    // The tool lines, the one to sit nearest the readout first. Each has a row
    // while there are rows; the top row then holds the rest, joined by "; "
    // in the same order. Redraws as readout().
    void toollines(const std::vector<std::string>& lines);
    const std::vector<std::string>& toollines() const { return toollines_; }
    // The strip's tool rows (at least 1) and the height of every strip row.
    void striprows(int toolRows, int pitch);
    int toolrows() const { return toolrows_; }
    int pitch() const { return pitch_; }
    // What each tool row shows, the top row first; "" for an empty row.
    std::vector<std::string> rows() const;
    // The height the statistics keep above the strip.
    int labelheight() const;
};
