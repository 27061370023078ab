/*
 * A window with a curve plot on the left and a text browser on the right, both the full window
 * height. result() refills the browser and holds the CSV text that Ctrl+S saves and Ctrl+C copies.
 * The curves are set from outside through Plot(). The title lives in title_ because the window's
 * label points into it.
 */
#include "QualityWindow.h"

#include <FL/Fl.H>
#include <FL/Fl_Browser.H>

#include "Fl_CurvePlot.h"
#include "TextSave.h"

namespace {

constexpr int kPlotWidth = 600;
constexpr int kTextWidth = 340;
constexpr int kHeight = 420;

} // namespace

QualityWindow::QualityWindow(UserPrompts& prompts, const char* title, const char* saveTitle)
    : Fl_Double_Window(kPlotWidth + kTextWidth, kHeight, title), prompts_(prompts),
      saveTitle_(saveTitle), title_(title) {
    begin();
    plot_ = new Fl_CurvePlot(0, 0, kPlotWidth, kHeight);
    text_ = new Fl_Browser(kPlotWidth, 0, kTextWidth, kHeight);
    text_->textsize(12);
    end();
    resizable(plot_);
}

void QualityWindow::result(const std::string& what, std::vector<std::string> lines, std::string csv,
                           const std::string& directory, const std::string& preset) {
    title_ = what;
    label(title_.c_str());
    lines_ = std::move(lines);
    text_->clear();
    // "@." ends the browser's formatting, so a line shows as it is, '@' and
    // all (a file name, a reason).
    for (const std::string& line : lines_)
        text_->add(("@." + line).c_str());
    csv_ = std::move(csv);
    directory_ = directory;
    preset_ = preset;
}

void QualityWindow::Save() {
    // An empty CSV means nothing was measured, so no chooser opens.
    if (csv_.empty())
        return;
    SaveTextAs(prompts_, saveTitle_, directory_, preset_, csv_);
}

int QualityWindow::handle(int event) {
    if (SaveOrCopyKey(
            event, [this] { Save(); }, [this] { return csv_; }))
        return 1;
    return Fl_Double_Window::handle(event);
}
