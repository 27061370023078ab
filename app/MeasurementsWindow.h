#pragma once

#include <string>
#include <vector>

#include <FL/Fl_Double_Window.H>

#include "MeasurementRow.h"

class Fl_Browser;
class UserPrompts;

// The window the first `M` opens: one row per measurement taken, in the
// order taken, the last column saying whether the frame was corrected, kept while the main window
// steps through files. Ctrl+C copies the table as tab-separated text with its header, Ctrl+S saves
// it as CSV.
class MeasurementsWindow : public Fl_Double_Window {
    UserPrompts& prompts_;
    Fl_Browser* table_ = nullptr; // a child; the toolkit owns it
    std::vector<MeasurementRow> rows_;
    std::vector<bool> corrected_; // beside each row: measured on the corrected frame
    std::string directory_;

public:
    explicit MeasurementsWindow(UserPrompts& prompts);

    int handle(int event) override;

    // Adds `row` at the end and shows it, its `corrected` column "yes" when
    // it was measured on the dark- and flat-corrected frame, else "no"; the
    // save chooser opens on `directory`.
    void add(const MeasurementRow& row, const std::string& directory, bool corrected);
    bool Corrected(size_t row) const { return corrected_.at(row); }
    const std::vector<MeasurementRow>& rows() const { return rows_; }
    Fl_Browser* Table() const { return table_; }
    // The table with its header, as Ctrl+C copies it (kTabs) and Ctrl+S
    // saves it (kCsv): the row's fields, then "corrected".
    std::string Text(MeasurementRow::Format format) const;
    void Save();
};
