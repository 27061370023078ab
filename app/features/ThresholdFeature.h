#pragma once

#include "Feature.h"

class Fl_Check_Button;
class Fl_Slider;
class WindowFeatures;
class WindowServices;

// The threshold window: the check button that switches threshold rendering
// and the two sliders that set its bounds (the window builds them and hands
// them over), their keys, and the histogram that shows the band.
class ThresholdFeature : public Feature {
public:
    explicit ThresholdFeature(WindowServices& window) : window_(window) {}

    // The controls, children of the main window; not owned.
    void Controls(Fl_Check_Button& check, Fl_Slider& low, Fl_Slider& high);
    // Threshold rendering is on: the check button's value is above 0.
    bool On() const;
    // The check button's click. On: the sliders are enabled and, with a
    // window held, take its bounds and render through it. Off: the sliders
    // are disabled and the image renders at full range.
    void Toggle();
    // A slider let go: the bounds as the sliders give them, the upper one
    // pushed one above a lower one that passed it, then the statistics, the
    // histogram's band and a render through the window. Nothing unless
    // threshold rendering is on and a window is held.
    void SlidersChanged();
    // The statistics and a render through the window, under the wait cursor.
    void RenderThresholded();
    // Switched off as a click does, if on.
    void SwitchOff();
    // Switched off without a render, the sliders disabled; for a frame about
    // to be shown anew.
    void Suspend();

    // Flips the threshold check button and acts as its click does.
    static void SwitchThreshold(WindowFeatures& f, int);
    // Flips the histogram between linear and logarithmic bar heights.
    static void SwitchLogHistogram(WindowFeatures& f, int);

private:
    WindowServices& window_;
    Fl_Check_Button* check_ = nullptr;
    Fl_Slider* low_ = nullptr;
    Fl_Slider* high_ = nullptr;
};
