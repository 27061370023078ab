#pragma once

#include <memory>
#include <string>
#include <vector>

#include "DisplayWindow.h"
#include "Feature.h"
#include "ImageOverlay.h"
#include "ImageSession.h"
#include "LevelWidthTool.h"

class ColourBarOverlay;
class PointerTool;
class ThresholdFeature;
class WindowFeatures;
class WindowServices;

// Contrast the user sets: a display window typed (W), dragged with the right
// button (level and width) or found by auto-contrast (A), and the colour
// table it paints in (K), with a colour bar in the view's corner while one
// is in force. The window and table stay for every file loaded until the
// user changes them; W with nothing typed returns to the full-range render,
// K in turn to the grey table.
//
// Threshold rendering and the display window: whichever the user chose last
// shows. T switches threshold rendering on as before (the display window is
// kept, not applied, and its bar hidden); W, A, K and the right drag switch
// threshold rendering off, as its check box does, and show the display
// window. S's marks lie over either.
class ContrastFeature : public Feature, private ImageOverlay {
public:
    // The colour tables K steps through, in turn.
    static const std::vector<std::string>& Tables();

    ContrastFeature(WindowServices& window, ThresholdFeature& threshold);
    ~ContrastFeature() override;

    void Changed(ImageSession::Change change) override;
    // "Display window 500,2500, colour table viridis" while either is not
    // the default.
    void Lines(std::vector<std::string>& lines) const override;

    // The right-button drag's tool: right widens the window, down raises
    // its centre (DisplayWindow::Dragged), from the window in force at
    // the press.
    PointerTool& LevelWidth() { return levelWidth_; }
    // The bar drawn while the picture on show is painted through a display
    // window.
    const ColourBarOverlay& Bar() const { return *bar_; }
    bool BarShown() const;

    // W: asks for the window "LO,HI"; a wrong answer is an alert saying what
    // is wrong, and nothing changes; an empty one returns to the full-range
    // render (the colour table stays).
    static void TypeWindow(WindowFeatures& f, int);
    // A: the auto-contrast window of the image on show (0.35 % of its
    // pixels outside, half each side, from its histogram), kept as the
    // window for the files after it.
    static void AutoContrast(WindowFeatures& f, int);
    // K: the next of Tables().
    static void NextTable(WindowFeatures& f, int);

private:
    WindowServices& window_;
    ThresholdFeature& threshold_;
    LevelWidthTool levelWidth_;
    DisplayWindow pressed_; // the window in force at the right button's press
    // Apart, as the session's tables are (Xlib's Above and Below).
    std::unique_ptr<ColourBarOverlay> bar_;

    // Holds `display` and shows the picture through it, threshold rendering
    // switched off first; the bar and the strip follow.
    void Show(const ImageSession::DisplaySetting& display);
    // The window in force: Display()'s, or 0 .. the maximum of the image on
    // show.
    DisplayWindow InForce() const;
    void Dragged(int right, int down);
    void UpdateBar();
    void DrawOverlay(const ImageToScreen& map) const override;
};
