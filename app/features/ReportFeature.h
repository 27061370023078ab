#pragma once

#include <string>

#include "Feature.h"

class CalibrationFeature;
class WindowFeatures;
class WindowServices;

// "Report of this folder": the report --report writes of the .raw files of
// the folder on show, with the dark and flat references the window holds
// and the session's sensor maximum, saved where the user chooses and opened
// in the user's browser.
class ReportFeature : public Feature {
public:
    ReportFeature(WindowServices& window, const CalibrationFeature& calibration);

    // Asks for the page's name (offering "<folder>-report.html" in the
    // folder), writes it whole under the wait cursor and opens it; an alert
    // says why when there is no folder on show, no .raw file in it, or the
    // page cannot be written or opened.
    static void WriteFolderReport(WindowFeatures& f, int);

    // The file:// URI of the absolute path `path`, each byte outside
    // A-Z a-z 0-9 - . _ ~ : and the folder separators percent-encoded:
    // "/data/a b%.html" gives "file:///data/a%20b%25.html", and on Windows
    // "C:\scans\r.html" gives "file:///C:/scans/r.html".
    static std::string FileUri(const std::string& path);

    // The URI the last report was opened at; empty before.
    const std::string& Opened() const { return opened_; }

private:
    WindowServices& window_;
    const CalibrationFeature& calibration_;
    std::string opened_;

    void Write();
};
