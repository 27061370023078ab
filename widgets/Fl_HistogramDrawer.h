#pragma once

#include <vector>

#include <FL/Fl_Box.H>

// Draws a grey-level histogram: a black rectangle with one sampled bar per
// pixel column, scaled so that the largest count fills the height, and an
// optional highlighted band of levels (dark grey columns with red bars).
// Only showhighlight() requests a redraw; the other setters leave it to the
// caller.
class Fl_HistogramDrawer : public Fl_Box {
    int levels_ = 0;    // > 0: bins 0 .. levels_-1 spread across the width; else all bins
    int largest_ = 0;   // largest count among all bins held, never below 0
    int bandStart_ = 0; // first bin of the band, inclusive
    int bandEnd_ = 0;   // last bin of the band, inclusive
    bool bandShown_ = false;
    bool logScale_ = false; // bar heights from log1p(count) instead of count
    bool drawing_ = false;  // re-entry guard: true while draw() runs
    std::vector<int> bins_;

protected:
    void draw() override;

public:
    Fl_HistogramDrawer(int x, int y, int w, int h);
    ~Fl_HistogramDrawer() override;

    void resize(int x, int y, int w, int h) override;

    // Copies `counts` (index = grey level) and recomputes the largest count.
    // Ignored while a draw is in progress.
    void data(const std::vector<int>& counts);
    // The band, in bins; no checks, from > to gives an empty band.
    void highlight(int from, int to);
    // Shows or hides the band and requests a redraw.
    void showhighlight(bool on);
    // Number of bins, from bin 0, to spread across the width; 0 or below: all.
    void levels(int n);
    void findmax();
    // Bar heights on a logarithmic scale: floor(h() * log1p(count) /
    // log1p(largest)) rows, so that small counts beside a huge background
    // bin still show. Off (linear) by default; no redraw.
    void logscale(bool on) { logScale_ = on; }
    bool logscale() const { return logScale_; }
    // The height in rows of the bar of `count` at the current scale.
    int barheight(int count) const;
};
