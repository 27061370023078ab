#pragma once

#include <string>
#include <vector>

#include <FL/Fl_Double_Window.H>

class Fl_Browser;
class Fl_CurvePlot;
class UserPrompts;

// A window of an image-quality figure measured on the main window's
// selection (the MTF of an edge, the noise power spectrum): its curves on
// the left, and on the right the lines that say what was measured, how,
// and with which settings. Ctrl+S saves the figure's table as CSV, written
// whole or not at all; Ctrl+C copies the same text.
class QualityWindow : public Fl_Double_Window {
    UserPrompts& prompts_;
    Fl_CurvePlot* plot_ = nullptr; // children; the toolkit owns them
    Fl_Browser* text_ = nullptr;
    const char* saveTitle_;
    std::string title_;
    std::vector<std::string> lines_;
    std::string csv_;
    std::string directory_;
    std::string preset_;

public:
    // Empty at first, titled `title`; the save chooser is titled `saveTitle`.
    QualityWindow(UserPrompts& prompts, const char* title, const char* saveTitle);

    int handle(int event) override;

    // Shows `what` in the title bar and `lines` beside the plot, and holds
    // `csv` for Ctrl+S and Ctrl+C (empty when nothing was measured: then
    // they do nothing); the save chooser opens on `directory` offering
    // `preset`. The curves are the plot's, set on Plot().
    void result(const std::string& what, std::vector<std::string> lines, std::string csv,
                const std::string& directory, const std::string& preset);
    Fl_CurvePlot* Plot() const { return plot_; }
    const std::vector<std::string>& Lines() const { return lines_; }
    // What Ctrl+C copies and Ctrl+S saves.
    const std::string& CsvText() const { return csv_; }
    void Save();
};
