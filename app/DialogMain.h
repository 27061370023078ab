#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ThresholdInfo.h"

#include "Commands.h"
#include "DefectMap.h"
#include "DefectOverlay.h"
#include "ImageSession.h"
#include "OverlayLayers.h"
#include "ReferenceBuilder.h"

class DentalRAWReader;
class Fl_Box;
class Fl_Button;
class Fl_Check_Button;
class Fl_Double_Window;
class Fl_HistogramDrawer;
class Fl_Hold_Browser;
class Fl_ImageViewer;
class Fl_RGB_Image;
class Fl_Slider;
class Fl_StatisticsBox;
class Fl_Value_Slider;
class Fl_Widget;
class Fl_Window;
class MainWindow;
class MeasurementsWindow;
class ProfileWindow;
class UserPrompts;

// The program's only main window: it loads a RAW file, shows the image, its
// statistics, its histogram and the list of its non-zero counts, zooms, and
// renders through an adjustable threshold window. It carries out the
// commands its bindings ask for (Commands) on the image session on show.
// Everything runs inside the toolkit's callbacks on the GUI thread.
class DialogMain : public Commands {
public:
    // The size the window opens at, and the smallest it can be made; at it
    // every widget has the place the window was designed with.
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 700;

    // Takes the file chooser's start directory from argv[0], builds the window
    // and shows it. `prompts` (not owned) replaces the native file chooser and
    // fl_alert when not null; it must outlive this object.
    DialogMain(int argc, char** argv, UserPrompts* prompts = nullptr);
    // Releases the image on show and the reader; the window and its widgets
    // are left to the toolkit.
    ~DialogMain() override;

    DialogMain(const DialogMain&) = delete;
    DialogMain& operator=(const DialogMain&) = delete;

    // Runs the toolkit's event loop until the last window closes.
    int Run();

    static void WidgetCallback(Fl_Widget* w, void* data);
    // Runs the operation of the control that fired; any other widget, or
    // null, does nothing.
    void Dispatch(Fl_Widget* w);

    // The load flow behind "Load RAW": the file chooser, then LoadChosen().
    void LoadRAW();
    // The part of the load flow after the chooser, for a file named on the
    // command line or chosen by the user: alerts, statistics, count list,
    // histogram and a full-range render. An empty name gives the alert "No image selected.".
    void LoadChosen(const std::string& chosen);
    // Everything that shows the image on show, after a load or a change of
    // the correction: threshold window and sliders, statistics, count list,
    // histogram, render, selection and defect map.
    void ShowImage();

    void ApplyZoom();
    // The statistics text of what the reader holds, with the threshold line
    // while a window is held.
    void UpdateStatistics();
    // The count list of the reader's histogram; left alone, scroll position
    // and all, when the histogram is the one it already shows.
    void UpdateCountList();
    void UpdateHistogram();
    void RenderImage(bool thresholded);
    void ToggleThreshold();
    void ThresholdChanged();
    void RenderThresholded();

    // Saves the picture on show (the last render at full resolution, through
    // the threshold window or at full range) as an 8-bit greyscale PNG, to a
    // file chosen in the save chooser, which asks before replacing one. An
    // alert gives the reason when it cannot be written; the file is then as
    // it was.
    void SavePictureAs();
    // Saves the non-zero counts of the loaded image as CSV ("level,count"),
    // chosen and reported in the same way.
    void SaveCountsAs();

    // Commands (see Commands.h).
    void OpenFile(int) override;
    void StepFile(int step) override;
    void ZoomStep(int direction) override;
    void SetZoom(int zoom) override;
    void SwitchThreshold(int) override;
    void SwitchLogHistogram(int) override;
    void CopyCounts(int) override;
    void SavePicture(int) override;
    void SaveCounts(int) override;
    void SwitchDefects(int) override;
    void SwitchClipped(int) override;
    void StepSensorMaximum(int) override;
    void ChooseReference(int kind) override;
    void DropReference(int kind) override;
    void SwitchCorrection(int) override;
    void Cancel(int) override;
    bool CanCancel() const override;
    void ShowHelp(int) override;
    bool HasSelection() const override;
    void ClearSelection(int) override;
    void MoveSelection(int direction) override;
    void ResizeSelection(int direction) override;
    void ShowProfile(int kind) override;
    void AddMeasurement(int) override;
    void ZoomStepAt(int direction, int x, int y) override;
    void ShowReadout(int x, int y) override;
    void ClearReadout() override;
    void DropFiles(const std::string& list) override;
    Fl_ImageViewer& View() override { return *viewer; }
    bool InView(int x, int y) const override;

    // The readout's text; empty when blank.
    const char* ReadoutText() const;
    // The selection's line above the readout; empty without a selection.
    const std::string& RegionLineText() const;
    // Places every widget for the window's size: the viewer takes the width
    // and height beyond 800 x 700, the histogram the width, the count list
    // the height; the others keep their sizes and move with their
    // neighbours. The statistics box is one text row taller for each line of
    // its text beyond three (the statistics, the threshold window, then the
    // calibration line and a defect line too long to sit beside the
    // statistics), and the viewer and count list as much shorter.
    // An image fitted to the width is fitted again.
    void Layout();

    // Read access for tests and for the program entry.
    Fl_Double_Window* Window() const;
    Fl_ImageViewer* Viewer() const { return viewer; }
    Fl_Hold_Browser* CountList() const { return countList; }
    Fl_Value_Slider* ZoomSlider() const { return zoomSlider; }
    Fl_Slider* LowSlider() const { return lowSlider; }
    Fl_Slider* HighSlider() const { return highSlider; }
    Fl_Check_Button* ThresholdCheck() const { return thresholdCheck; }
    Fl_HistogramDrawer* Histogram() const { return histogram; }
    Fl_Box* PathBox() const { return pathBox; }
    Fl_Button* LoadButton() const { return loadButton; }
    Fl_Box* InfoBox() const;
    // The session on show, its references and correction with it.
    const ImageSession& Session() const { return session; }
    // A reference is being read.
    bool ReadingReference() const { return reference.Running(); }
    // The defect map on show; null while D has not shown one.
    const DefectMap* Defects() const { return defectsShown ? &defects : nullptr; }
    // The defect line of the statistics box; empty while no map is shown.
    const std::string& DefectLineText() const;
    // The help window once F1 has opened it; null before.
    Fl_Window* HelpWindow() const { return helpWindow.get(); }
    // The profile and measurements windows once opened; null before.
    ::ProfileWindow* ProfileWin() const { return profileWindow.get(); }
    ::MeasurementsWindow* MeasurementsWin() const { return measurementsWindow.get(); }
    MainWindow* Main() const { return window; }
    const DentalRAWReader* Reader() const { return session.Reader(); }
    const ThresholdInfo& Threshold() const { return session.Threshold(); }
    bool ZoomTouched() const { return zoomTouched; }
    const std::string& ImagePath() const { return session.Path(); }
    const Fl_RGB_Image* RgbImage() const { return session.Frame(); }
    // The file chooser's start directory, shared by the whole process.
    static const std::string& StartDirectory();

private:
    void CreateComponents();
    void SwitchThresholdOff();
    // Zooms to `ratio` as a slider release does, keeping the image pixel
    // under the window point (x, y) where it is.
    void ZoomAbout(float ratio, int x, int y);
    void ZoomAboutMiddle(float ratio);
    static void LoadDropped(void* data);
    // Watches the reference being read: the progress line while it runs,
    // then the reference put in force (or the reason it is not).
    static void PollReference(void* data);
    // Starts reading `files` into the dark or the flat reference, the
    // progress line with it; an alert when no worker can start.
    void StartReference(std::vector<std::string> files, bool dark);
    // The image on show again for a correction switched or changed, at the
    // same zoom and scroll position, threshold rendering kept as it was.
    void Recorrect();
    // The statistics box's calibration line: the progress of a reference
    // being read, else what the correction does; empty without references
    // and with the correction off.
    std::string CorrectionLine() const;
    // The statistics again with the tool lines, or before the first image
    // the banner with them.
    void ShowToolLines();
    // Adds the calibration and defect lines to the statistics text and puts
    // it in the box, one text row taller for each line beyond its three.
    void AddToolLines();
    static void RegionChanged(void* data);
    static void LineChanged(void* data);
    // The region line and an open profile window, for the selection now.
    void SelectionChanged();
    void UpdateProfile();
    // The defect map of the frame on show, built while D shows it; without
    // one (no pixels, no memory) the line gives the reason. Built on the GUI
    // thread under the wait cursor.
    void UpdateDefects();
    // MoveSelection (`resize` false) and ResizeSelection.
    void NudgeSelection(int direction, bool resize);
    // The selection cut to the image just loaded; dropped when none of it
    // lies inside.
    void KeepSelection();
    bool ChooseSaveTarget(const char* title, const char* filter, const char* ending,
                          std::string& chosen);

    MainWindow* window = nullptr;
    Fl_ImageViewer* viewer = nullptr;
    Fl_Hold_Browser* countList = nullptr;
    Fl_Value_Slider* zoomSlider = nullptr;
    Fl_Slider* lowSlider = nullptr;
    Fl_Slider* highSlider = nullptr;
    Fl_Check_Button* thresholdCheck = nullptr;
    Fl_HistogramDrawer* histogram = nullptr;
    Fl_Box* pathBox = nullptr;
    Fl_Button* loadButton = nullptr;
    Fl_StatisticsBox* infoBox = nullptr;
    ImageSession session;
    bool zoomTouched = false; // set for good by the first zoom
    std::string droppedList;  // list waiting for LoadDropped
    std::unique_ptr<Fl_Window> helpWindow;
    std::unique_ptr<::ProfileWindow> profileWindow;
    std::unique_ptr<::MeasurementsWindow> measurementsWindow;
    int profileKind = kColumnProfile;
    OverlayLayers overlays; // the viewer's overlay
    DefectMap defects;
    DefectOverlay defectMarks;
    bool defectsShown = false;
    ReferenceBuilder reference; // the dark or flat being read
    struct PendingReference {
        std::vector<std::string> files;
        bool dark;
    };
    // The reference of the other kind chosen while one is read.
    std::optional<PendingReference> pendingReference;
    int pointerX = 0, pointerY = 0; // where the readout was last asked for
    std::string defectLine;         // what D found; empty while not shown
    int extraRows = 0;              // text rows the statistics box has gained

    std::unique_ptr<UserPrompts> ownPrompts;
    UserPrompts* prompts = nullptr;
};
