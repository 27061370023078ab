#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <FL/Fl_Double_Window.H>

class Fl_ProfilePlot;
class UserPrompts;

// The window `P` opens: the profile of the main window's selection as a
// plot, replaced whenever the selection moves. Ctrl+S saves it as CSV
// ("index,value"), Ctrl+C copies it as "index<TAB>value" lines, the index
// counted from 0 at the first sample as the command line's --profile counts;
// the plot's own readout gives the image column or row.
class ProfileWindow : public Fl_Double_Window {
    UserPrompts& prompts_;
    Fl_ProfilePlot* plot_ = nullptr; // a child; the toolkit owns it
    std::string directory_;
    std::string preset_;
    std::string title_;

public:
    explicit ProfileWindow(UserPrompts& prompts);

    int handle(int event) override;

    // Shows `values`, the first at index `first`, under the title `what`
    // ("Column profile of a.raw"); the save chooser opens on `directory`
    // offering `preset`.
    void profile(const std::string& what, std::vector<double> values, int64_t first,
                 const std::string& directory, const std::string& preset);
    Fl_ProfilePlot* Plot() const { return plot_; }
    // What Ctrl+C copies and Ctrl+S saves.
    std::string CopyText() const;
    std::string CsvText() const;
    void Save();
};
