#pragma once

#include <memory>
#include <string>

#include "ThresholdInfo.h"

#include "ImageSession.h"
#include "OverlayLayers.h"
#include "WindowServices.h"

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
class MainWindow;
class UserPrompts;
class WindowFeatures;

// The program's only main window: it loads a RAW file, shows the image, its
// statistics, its histogram and the list of its non-zero counts, zooms, and
// renders through an adjustable threshold window. It builds the controls and
// composes the features (WindowFeatures), which its keys, pointer and drops
// reach through the binding tables; what a feature needs of the window it
// asks through WindowServices. Everything runs inside the toolkit's
// callbacks on the GUI thread.
class DialogMain : private WindowServices {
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
    // command line or chosen by the user: alerts, then the session shows
    // what the reader holds. An empty name gives the alert "No image
    // selected.".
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

    // Places every widget for the window's size: the viewer takes the width
    // and height beyond 800 x 700, the histogram the width, the count list
    // the height; the others keep their sizes and move with their
    // neighbours. The statistics box's status strip has one tool row at
    // 800 x 700 and one more for each 14 pixels of extra height, up to
    // four, taken from the viewer: a window of one size always has the same
    // layout. An image fitted to the width is fitted again.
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
    Fl_StatisticsBox* StatisticsBox() const { return infoBox; }
    // The window's features, their state and commands.
    WindowFeatures& Features() { return *features; }
    const WindowFeatures& Features() const { return *features; }
    // The session on show, its references and correction with it.
    ImageSession& Session() override { return session; }
    const ImageSession& Session() const override { return session; }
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
    // What the window does for each change the session announces, before
    // the features hear of it: a new frame is detected, listed and rendered
    // anew; a corrected one too, at the same zoom and scroll position with
    // threshold rendering kept as it was.
    void Changed(ImageSession::Change change);
    void ShowImage();
    void ShowCorrected();

    // WindowServices, for the features.
    Fl_ImageViewer& View() override { return *viewer; }
    const Fl_ImageViewer& View() const override { return *viewer; }
    Fl_HistogramDrawer& HistogramView() override { return *histogram; }
    UserPrompts& Prompts() override { return *prompts; }
    std::string ChooserFolder() const override;
    void Overlay(OverlayLayers::Layer layer, const ImageOverlay* overlay) override;
    void LinesChanged() override;
    void Readout(const std::string& text) override;
    void Busy(bool busy) override;
    void Open(const std::string& path) override;
    void OpenChooser() override { LoadRAW(); }
    void ShowStatistics() override { UpdateStatistics(); }
    void ShowHistogram() override { UpdateHistogram(); }
    void Render(bool thresholded) override { RenderImage(thresholded); }
    void RenderAgain() override;
    void ZoomAbout(float ratio, int x, int y) override;
    bool CountsFocused() const override;
    Fl_Window& Owner() override;
    void Picture(Fl_RGB_Image* picture) override;
    // `picture` into the viewer at the zoom the user set, else fitted.
    void ShowPicture(Fl_RGB_Image* picture);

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
    OverlayLayers overlays;   // the viewer's overlay, a layer per feature
    std::string readShort;    // the load's own strip line: a file cut short
    std::string shownPath;    // the path on show, pathBox's label

    // A feature's picture, shown in place of each render; not owned.
    Fl_RGB_Image* instead = nullptr;
    bool insteadDue = false; // its feature has yet to give the new one

    std::unique_ptr<UserPrompts> ownPrompts;
    UserPrompts* prompts = nullptr;
    std::unique_ptr<WindowFeatures> features;
};
