#pragma once

#include <string>

#include "OverlayLayers.h"

class Fl_HistogramDrawer;
class Fl_RGB_Image;
class Fl_ImageViewer;
class Fl_Window;
class ImageOverlay;
class ImageSession;
class UserPrompts;

// What the main window does for its features, whichever feature asks: the
// session on show, the view, the user's prompts, and the few things only the
// window can do with the widgets it was built with.
class WindowServices {
public:
    virtual ~WindowServices() = default;

    virtual ImageSession& Session() = 0;
    virtual const ImageSession& Session() const = 0;
    virtual Fl_ImageViewer& View() = 0;
    virtual const Fl_ImageViewer& View() const = 0;
    virtual Fl_HistogramDrawer& HistogramView() = 0;
    virtual UserPrompts& Prompts() = 0;
    // The folder a chooser opens on: the image's, else the start directory.
    virtual std::string ChooserFolder() const = 0;
    // Puts `overlay` (not owned; null empties it) on its layer of the view.
    virtual void Overlay(OverlayLayers::Layer layer, const ImageOverlay* overlay) = 0;
    // The status strip again, from every feature's Lines().
    virtual void LinesChanged() = 0;
    // The strip's readout row.
    virtual void Readout(const std::string& text) = 0;
    // The wait cursor on the window (true) or the default one again.
    virtual void Busy(bool busy) = 0;
    // The load flow after the chooser for `path`, threshold rendering
    // switched off first; and the whole flow behind "Load RAW".
    virtual void Open(const std::string& path) = 0;
    virtual void OpenChooser() = 0;
    // The statistics text, the histogram, and a render of the image on show
    // at full range or through the threshold window, as the window's own
    // controls give them.
    virtual void ShowStatistics() = 0;
    virtual void ShowHistogram() = 0;
    virtual void Render(bool thresholded) = 0;
    // The image on show rendered again, through the threshold window while
    // threshold rendering is on and a window is held.
    virtual void RenderAgain() = 0;
    // Zooms to `ratio` as a release of the zoom slider does, keeping the
    // image pixel under the window point (x, y) where it is.
    virtual void ZoomAbout(float ratio, int x, int y) = 0;
    // The count list has the keyboard focus.
    virtual bool CountsFocused() const = 0;
    // The main window: the windows a feature opens go beside it.
    virtual Fl_Window& Owner() = 0;
    // Shows `picture` (not owned; as large as the image on show) in place of
    // the session's render, now and after every render until the next
    // frame or correction is announced, keeping the zoom and the scroll
    // position; null shows the session's render again. After such a change
    // the view waits for the feature: it must call Picture again, with the
    // new picture or null, as it hears of the change.
    virtual void Picture(Fl_RGB_Image* picture) = 0;
};
