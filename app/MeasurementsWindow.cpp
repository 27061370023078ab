/*
 * Keeps every measurement row and a rounded, tab-separated copy of it shown in a browser table.
 * `add` grows `rows_` and `corrected_` together and appends the shown line. `Text` rebuilds the
 * header and all rows from the stored rows, adding the corrected field to each. `Save` and the
 * save-or-copy key handling in `handle` both take their text from `Text`, as CSV and tab-separated
 * respectively.
 */
#include "MeasurementsWindow.h"

#include <cstdio>

#include <FL/Fl.H>
#include <FL/Fl_Browser.H>

#include "TextSave.h"

namespace {

// file, x, y, width, height, n, mean, sd, min, max, median, snr, corrected.
const int kColumns[] = {160, 45, 45, 45, 45, 65, 80, 80, 45, 45, 50, 60, 65, 0};
// Header name of the last column; `add` and `Text` fill it with "yes" or "no".
const char kCorrectedName[] = "corrected";

// kCsv gives a comma; any other format gives a tab.
char Separator(MeasurementRow::Format format) {
    return format == MeasurementRow::Format::kCsv ? ',' : '\t';
}

// `line` (with its line end) with one more field; "yes" and "no" need no
// quotes in either format.
std::string WithField(std::string line, const char* field, MeasurementRow::Format format) {
    // Removes the last character, the line end, and then puts it back after the new field, so
    // "a,b\n" with "yes" gives "a,b,yes\n"; `line` must not be empty.
    line.pop_back();
    return line + Separator(format) + field + "\n";
}

const char* YesNo(bool yes) {
    return yes ? "yes" : "no";
}

} // namespace

MeasurementsWindow::MeasurementsWindow(UserPrompts& prompts)
    : Fl_Double_Window(845, 240, "Measurements"), prompts_(prompts) {
    begin();
    table_ = new Fl_Browser(5, 5, w() - 10, h() - 10);
    // The trailing 0 ends the list of widths.
    table_->column_widths(kColumns);
    table_->column_char('\t');
    // '@' starts a formatting code in a browser line; a file name may hold one.
    table_->format_char(0);
    table_->textsize(11);
    std::string header = WithField(MeasurementRow::Header(MeasurementRow::Format::kTabs),
                                   kCorrectedName, MeasurementRow::Format::kTabs);
    // A browser line carries no line end, so the one `WithField` added is dropped.
    header.pop_back();
    table_->add(header.c_str());
    end();
    resizable(table_);
}

void MeasurementsWindow::add(const MeasurementRow& row, const std::string& directory,
                             bool corrected) {
    // Index i of `rows_` and of `corrected_` describe the same row, and `Text` pairs them by that
    // index.
    rows_.push_back(row);
    corrected_.push_back(corrected);
    // Only the directory of the latest row is kept.
    directory_ = directory;
    // The screen rounds the figures for the eye; the copies keep them whole.
    std::string file = row.file;
    // Only '/' is cut here, so "scans/a.raw" shows as "a.raw".
    const size_t slash = file.rfind('/');
    if (slash != std::string::npos)
        file.erase(0, slash + 1);
    char figures[200] = "";
    if (row.n > 0)
        std::snprintf(figures, sizeof figures, "%lld\t%.3f\t%.3f\t%d\t%d\t%d\t",
                      static_cast<long long>(row.n), row.mean, row.sd, row.min, row.max,
                      row.median);
    char snr[32] = "";
    // SNR stays empty unless there are pixels and the row has a value for it.
    if (row.n > 0 && row.snr)
        std::snprintf(snr, sizeof snr, "%.3f", *row.snr);
    char place[80];
    std::snprintf(place, sizeof place, "\t%d\t%d\t%d\t%d\t", row.region.x, row.region.y,
                  row.region.width, row.region.height);
    const std::string line =
        file + place + (row.n > 0 ? figures : "\t\t\t\t\t\t") + snr + "\t" + YesNo(corrected);
    table_->add(line.c_str());
    // Scrolls so that the new last line is in view.
    table_->bottomline(table_->size());
}

std::string MeasurementsWindow::Text(MeasurementRow::Format format) const {
    std::string text = WithField(MeasurementRow::Header(format), kCorrectedName, format);
    for (size_t i = 0; i < rows_.size(); ++i)
        text += WithField(rows_[i].Row(format), YesNo(corrected_[i]), format);
    return text;
}

void MeasurementsWindow::Save() {
    // With no rows, no chooser opens.
    if (rows_.empty())
        return;
    SaveTextAs(prompts_, "Save the measurements as CSV", directory_, "measurements.csv",
               Text(MeasurementRow::Format::kCsv));
}

int MeasurementsWindow::handle(int event) {
    if (SaveOrCopyKey(
            event, [this] { Save(); }, [this] { return Text(MeasurementRow::Format::kTabs); }))
        return 1;
    return Fl_Double_Window::handle(event);
}
