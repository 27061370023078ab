#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ThresholdInfo.h"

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
class Fl_Value_Slider;
class Fl_Widget;
class UserPrompts;

// The program's only window: it loads a RAW file, shows the image, its
// statistics, its histogram and the list of its non-zero counts, zooms, and
// renders through an adjustable threshold window. Everything runs inside the
// toolkit's callbacks on the GUI thread.
class DialogMain {
public:
    // Takes the file chooser's start directory from argv[0], builds the window
    // and shows it. `prompts` (not owned) replaces the native file chooser and
    // fl_alert when not null; it must outlive this object.
    DialogMain(int argc, char** argv, UserPrompts* prompts = nullptr);
    // Releases the image on show and the reader; the window and its widgets
    // are left to the toolkit.
    virtual ~DialogMain();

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

    // Commands of the key table. Each does nothing when what it acts on is
    // missing (no image, no file to step to).
    // The next (previous) RAW file of the folder of the file last chosen or
    // stepped to, loaded as a chosen file is; nothing at either end.
    void NextFile();
    void PreviousFile();
    // One step of the zoom ladder up (down), about the middle of the view.
    void ZoomIn();
    void ZoomOut();
    // The picture as wide as the viewer, or at 1:1, about the middle of the view.
    void FitWidth();
    void ActualSize();
    // Flips the threshold check button and acts as its click does.
    void SwitchThreshold();
    // Flips the histogram between linear and logarithmic bar heights.
    void SwitchLogHistogram();
    // While the count list has the keyboard focus, puts the non-zero bins
    // of the image on the clipboard, one "level<TAB>count" line each.
    void CopyCounts();

    // Pointer commands; coordinates are the window's.
    // True when (x, y) lies on the visible part of the viewer (not its
    // scrollbars) while it shows a picture.
    bool InView(int x, int y) const;
    // One zoom step up (direction > 0) or down, keeping the image pixel
    // under (x, y) under it; the zoom slider follows.
    void ZoomStepAt(int direction, int x, int y);
    // The picture's scroll position, the offset of the view's top-left
    // corner into it; false without a picture.
    bool PictureScroll(int& x, int& y) const;
    // Scrolls the picture to (x, y), held within its edges.
    void ScrollPictureTo(int x, int y);
    // The readout line for the pointer at (x, y): the image column and row
    // under it, the level and the grey on screen; blank anywhere but over
    // the picture.
    void ShowReadout(int x, int y);
    void ClearReadout();
    // The readout's text; empty when blank.
    const char* ReadoutText() const;
    // Draws the readout line over the bottom of the statistics box; called
    // by the window after the box is drawn.
    void DrawReadout() const;
    bool InfoBoxDamaged() const;
    // Loads the first file of a dropped URI list, once the event that
    // brought it has returned; a list whose first entry is no local file
    // gets the load failure alert.
    void DropFiles(const std::string& uriList);

    // Saves the picture on show (the last render at full resolution, through
    // the threshold window or at full range) as an 8-bit greyscale PNG, to a
    // file chosen in the save chooser, which asks before replacing one. An
    // alert gives the reason when it cannot be written; the file is then as
    // it was.
    void SavePictureAs();
    // Saves the non-zero counts of the loaded image as CSV ("level,count"),
    // chosen and reported in the same way.
    void SaveCountsAs();
    // Read access for tests and for the program entry.
    Fl_Double_Window* Window() const { return window; }
    Fl_ImageViewer* Viewer() const { return viewer; }
    Fl_Hold_Browser* CountList() const { return countList; }
    Fl_Value_Slider* ZoomSlider() const { return zoomSlider; }
    Fl_Slider* LowSlider() const { return lowSlider; }
    Fl_Slider* HighSlider() const { return highSlider; }
    Fl_Check_Button* ThresholdCheck() const { return thresholdCheck; }
    Fl_HistogramDrawer* Histogram() const { return histogram; }
    Fl_Box* PathBox() const { return pathBox; }
    Fl_Button* LoadButton() const { return loadButton; }
    Fl_Box* InfoBox() const { return infoBox; }
    const DentalRAWReader* Reader() const { return reader.get(); }
    const ThresholdInfo& Threshold() const { return threshold; }
    bool ZoomTouched() const { return zoomTouched; }
    const std::string& ImagePath() const { return imagePath; }
    const Fl_RGB_Image* RgbImage() const { return rgbImage.get(); }
    // The file chooser's start directory, shared by the whole process.
    static const std::string& StartDirectory();

private:
    void CreateComponents();
    void SwitchThresholdOff();
    void LoadStepped(int step);
    // Zooms to `ratio` as a slider release does, keeping the image pixel
    // under (px, py), given in the view's own coordinates, where it is.
    void ZoomAbout(float ratio, int px, int py);
    void ZoomAboutMiddle(float ratio);
    void ZoomStepAboutMiddle(int direction);
    static void LoadDropped(void* data);
    bool ChooseSaveTarget(const char* title, const char* filter, const char* ending,
                          std::string& chosen);

    Fl_Double_Window* window = nullptr;
    Fl_ImageViewer* viewer = nullptr;
    Fl_Hold_Browser* countList = nullptr;
    Fl_Value_Slider* zoomSlider = nullptr;
    Fl_Slider* lowSlider = nullptr;
    Fl_Slider* highSlider = nullptr;
    Fl_Check_Button* thresholdCheck = nullptr;
    Fl_HistogramDrawer* histogram = nullptr;
    Fl_Box* pathBox = nullptr;
    Fl_Button* loadButton = nullptr;
    Fl_Box* infoBox = nullptr;
    std::unique_ptr<DentalRAWReader> reader; // made by the first load, then kept
    ThresholdInfo threshold;                 // time != 0: a window is held
    bool zoomTouched = false;                // set for good by the first zoom
    std::string imagePath;                   // pathBox's label points at its text
    std::string steppedFrom;                 // last name given to the load flow, loaded or not
    std::string droppedList;                 // URI list waiting for LoadDropped
    std::unique_ptr<unsigned char[]> rgbBuffer;
    std::unique_ptr<Fl_RGB_Image> rgbImage; // wraps rgbBuffer without copying it
    std::vector<int32_t> listedCounts;      // the histogram the count list shows
    bool countListBuilt = false;

    std::unique_ptr<UserPrompts> ownPrompts;
    UserPrompts* prompts = nullptr;
};
