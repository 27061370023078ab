/*
 * A plot window that profile() refills each time the selection moves, with the save folder and
 * offered name kept beside it. Ctrl+S and Ctrl+C go through SaveOrCopyKey to Save() and
 * CopyText(), and both read the plot's current values.
 */
#include "ProfileWindow.h"

#include <FL/Fl.H>

#include "Fl_ProfilePlot.h"
#include "Profiles.h"
#include "TextSave.h"

ProfileWindow::ProfileWindow(UserPrompts& prompts)
    : Fl_Double_Window(640, 360, "Profile"), prompts_(prompts) {
    begin();
    plot_ = new Fl_ProfilePlot(0, 0, w(), h());
    end();
    resizable(plot_);
}

void ProfileWindow::profile(const std::string& what, std::vector<double> values, int64_t first,
                            const std::string& directory, const std::string& preset) {
    // label() keeps the pointer it is given, not a copy, so the title text has to live in title_
    // for as long as the window shows it.
    title_ = what;
    label(title_.c_str());
    directory_ = directory;
    preset_ = preset;
    plot_->profile(std::move(values), first);
}

// Counted from 0, as the command line's --profile counts under the same
// "index,value" header; the plot's readout keeps the image column or row.
std::string ProfileWindow::CopyText() const {
    return Profiles::Table(plot_->values(), 0, Profiles::Format::kTabs);
}

std::string ProfileWindow::CsvText() const {
    return Profiles::Table(plot_->values(), 0, Profiles::Format::kCsv);
}

void ProfileWindow::Save() {
    // With nothing plotted, no chooser opens.
    if (plot_->values().empty())
        return;
    SaveTextAs(prompts_, "Save the profile as CSV", directory_, preset_, CsvText());
}

int ProfileWindow::handle(int event) {
    if (SaveOrCopyKey(
            event, [this] { Save(); }, [this] { return CopyText(); }))
        return 1;
    return Fl_Double_Window::handle(event);
}
