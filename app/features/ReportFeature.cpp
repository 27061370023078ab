/*
 * Writes an HTML report of every RAW file in the folder of the image on show and opens it in the
 * browser. Write finds the folder and its files, asks where to save, fills ReportCommand options
 * with the calibration files and the sensor maximum, and records the matching command line. It
 * runs the report under the busy cursor, then turns the saved path into a file URI for
 * fl_open_uri.
 */
#include "ReportFeature.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include <FL/Fl.H>
#include <FL/filename.H>

#include "Calibration.h"
#include "CalibrationFeature.h"
#include "Paths.h"
#include "RawFolder.h"
#include "ReportCommand.h"
#include "UserPrompts.h"
#include "WindowFeatures.h"
#include "WindowServices.h"

namespace {

const char kSaveReportTitle[] = "Save the report of this folder as HTML";
const char kReportFilter[] = "HTML Page\t*.html\n";

} // namespace

ReportFeature::ReportFeature(WindowServices& window, const CalibrationFeature& calibration)
    : window_(window), calibration_(calibration) {}

void ReportFeature::WriteFolderReport(WindowFeatures& f, int) {
    f.report.Write();
}

std::string ReportFeature::FileUri(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    if (path.empty() || !IsPathSeparator(path[0]))
        uri += '/';
    for (const char c : path) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (IsPathSeparator(c)) {
            uri += '/';
        } else if (std::isalnum(b) && b < 128) {
            uri += c;
        } else if (c == '-' || c == '.' || c == '_' || c == '~' || c == ':') {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[b >> 4];
            uri += kHex[b & 15];
        }
    }
    return uri;
}

void ReportFeature::Write() {
    UserPrompts& prompts = window_.Prompts();
    const ImageSession& session = window_.Session();
    const std::string& shown = session.Path();
    if (shown.empty()) {
        prompts.Alert("There is no folder on show: load a RAW file first.");
        return;
    }
    std::string folder = FolderOf(shown);
    // When FolderOf gives nothing for a path that starts at the root, the root separator becomes
    // the folder.
    if (folder.empty() && IsPathSeparator(shown[0]))
        folder = shown.substr(0, 1);
    // An empty folder lists the current directory, and the file paths below stay bare names.
    const std::string listed = folder.empty() ? "." : folder;
    const std::vector<std::string> names = RawFileNames(listed);
    if (names.empty()) {
        prompts.Alert("There is no .raw file in the folder " + ShownName(listed) + ".");
        return;
    }
    std::error_code failed;
    const std::filesystem::path absoluteFolder =
        std::filesystem::absolute(std::filesystem::u8path(listed), failed);
    // The suggested file is named after the folder: "/data/scans/" has an empty file name, so the
    // parent's "scans" gives "scans-report.html"; failures fall back to "folder".
    std::string folderName = failed ? std::string() : absoluteFolder.filename().u8string();
    if (folderName.empty() || folderName == ".")
        folderName =
            failed ? std::string("folder") : absoluteFolder.parent_path().filename().u8string();
    if (folderName.empty())
        folderName = "folder";
    std::string chosen;
    if (prompts.ChooseSaveFile(kSaveReportTitle, kReportFilter, listed.c_str(),
                               (folderName + "-report.html").c_str(), chosen) != 0)
        return;
    if (chosen.empty()) {
        prompts.Alert("No file name given.");
        return;
    }

    ReportCommand::Options options;
    options.output = chosen;
    // Each path joins folder and name, adding '/' only when the folder does not already end in a
    // separator.
    for (const std::string& name : names)
        options.files.push_back(folder.empty()                   ? name
                                : IsPathSeparator(folder.back()) ? folder + name
                                                                 : folder + "/" + name);
    options.darks = calibration_.Files(CalibrationFeature::kDarkReference);
    options.flats = calibration_.Files(CalibrationFeature::kFlatReference);
    options.defects.maxLevel = session.SensorMaximum();
    // The page shows the command line that writes the same report.
    options.arguments = {"--report", chosen};
    for (const std::string& d : options.darks)
        options.arguments.insert(options.arguments.end(), {"--dark", d});
    for (const std::string& fl : options.flats)
        options.arguments.insert(options.arguments.end(), {"--flat", fl});
    options.arguments.insert(options.arguments.end(),
                             {"--max-level", std::to_string(options.defects.maxLevel)});
    options.arguments.insert(options.arguments.end(), options.files.begin(), options.files.end());

    window_.Busy(true);
    // The frames are read before the event loop runs again: the cursor is
    // sent to the display now.
    Fl::flush();
    Calibration calibration;
    std::string error;
    ReportCommand::Outcome outcome = ReportCommand::Outcome::kNotWritten;
    // With no references held the report runs uncorrected; otherwise the calibration must first
    // adopt the held dark and flat with their file lists, and a failure there leaves kNotWritten
    // with Adopt's error.
    if (!session.HasReferences() ||
        calibration.Adopt(session.Dark(), session.Flat(), options.darks, options.flats, error)) {
        if (session.HasReferences())
            options.calibration = &calibration;
        outcome = ReportCommand::Run(options, nullptr, error);
    }
    window_.Busy(false);
    // Only kNotWritten stops here; with kFailed a page was written and still gets opened.
    if (outcome == ReportCommand::Outcome::kNotWritten) {
        prompts.Alert("Failed to write the report:\n" + ShownName(chosen) + "\n" + error);
        return;
    }

    std::error_code noPath;
    const std::filesystem::path page =
        std::filesystem::absolute(std::filesystem::u8path(chosen), noPath);
    // When absolute fails, the path as chosen is encoded.
    const std::string uri = FileUri(noPath ? chosen : page.u8string());
    char reason[1024] = "";
    if (!fl_open_uri(uri.c_str(), reason, sizeof reason)) {
        prompts.Alert("The report is written, but no browser opened it:\n" + ShownName(chosen) +
                      "\n" + reason);
        return;
    }
    // The URI is kept only once a browser has accepted it.
    opened_ = uri;
    if (outcome == ReportCommand::Outcome::kFailed)
        prompts.Alert("The report is written, but a frame did not load whole:\n" + error);
}
