#pragma once

#include <string>

class Fl_ImageViewer;

// What the main window's keys, pointer and drops can ask for. Every command
// takes an argument, so that one command serves a family of bindings
// (StepFile(+1) and StepFile(-1)); each does nothing when what it acts on is
// missing (no image, no file to step to). The bindings that call them are the
// tables of Bindings.h.
class Commands {
public:
    // The arguments of SetZoom.
    enum Zoom { kFitWidth = 0, kActualSize = 1 };
    // The arguments of MoveSelection and ResizeSelection.
    enum Direction { kLeft, kRight, kUp, kDown };
    // The arguments of ShowProfile.
    enum Profile { kColumnProfile, kRowProfile };
    // The arguments of ChooseReference.
    enum Reference { kDarkReference, kFlatReference };

    virtual ~Commands() = default;

    // The load flow behind "Load RAW"; the argument is unused.
    virtual void OpenFile(int) = 0;
    // The RAW file `step` places on in the folder of the file last chosen or
    // stepped to (+1 the next in name order, -1 the one before), loaded as a
    // chosen file is; nothing past either end.
    virtual void StepFile(int step) = 0;
    // One step of the zoom ladder up (`direction` > 0) or down, about the
    // middle of the view.
    virtual void ZoomStep(int direction) = 0;
    // kFitWidth: the picture as wide as the viewer; kActualSize: 1:1; both
    // about the middle of the view.
    virtual void SetZoom(int zoom) = 0;
    // Flips the threshold check button and acts as its click does.
    virtual void SwitchThreshold(int) = 0;
    // Flips the histogram between linear and logarithmic bar heights.
    virtual void SwitchLogHistogram(int) = 0;
    // While the count list has the keyboard focus, puts the non-zero counts on
    // the clipboard.
    virtual void CopyCounts(int) = 0;
    // The picture on show as PNG, the counts as CSV, through the save chooser.
    virtual void SavePicture(int) = 0;
    virtual void SaveCounts(int) = 0;
    // Shows or hides the defect map of the frame on show over the picture
    // (default options, k = 21), with its counts in the statistics box; it
    // follows the next frame loaded while shown.
    virtual void SwitchDefects(int) = 0;
    // Colours the pixels at the sensor maximum red and those at 0 blue in
    // the render itself, or renders grey again.
    virtual void SwitchClipped(int) = 0;
    // The next sensor maximum of 65535, 4095 and 16383, in turn: the level
    // the saturated pixels of S and of the defect map are judged at.
    virtual void StepSensorMaximum(int) = 0;
    // Chooses one or more RAW files (the chooser in multi-select) and
    // averages them into the dark or the flat reference, frame by frame
    // while the window goes on, with a progress line.
    virtual void ChooseReference(int kind) = 0;
    // Drops the dark or the flat reference, so that one of another size can
    // take the other's place.
    virtual void DropReference(int kind) = 0;
    // Switches the flat-field correction on or off: on, everything the
    // window shows and saves follows the frame corrected by the references.
    virtual void SwitchCorrection(int) = 0;
    // Stops the reference being read, keeping the references held; without
    // one, clears the selection.
    virtual void Cancel(int) = 0;
    // A reference is being read or a selection exists.
    virtual bool CanCancel() const = 0;
    // The window that lists every binding.
    virtual void ShowHelp(int) = 0;

    // The selection: a region (Shift+drag) or a line (Ctrl+drag), one at a
    // time, in image pixels; it stays when the next file is loaded, cut to
    // that image.
    virtual bool HasSelection() const = 0;
    virtual void ClearSelection(int) = 0;
    // By one pixel in `direction`, as far as the image's edges allow.
    virtual void MoveSelection(int direction) = 0;
    // The region's right or bottom edge one pixel in `direction` (at least
    // one pixel is kept); a line's second end moved.
    virtual void ResizeSelection(int direction) = 0;
    // Opens (or raises) the profile window on the selection: kColumnProfile
    // of a region, or the profile along a line; kRowProfile of a region.
    virtual void ShowProfile(int kind) = 0;
    // Adds the region's measurement to the measurements window, opening it.
    virtual void AddMeasurement(int) = 0;

    // Pointer commands; coordinates are the window's.
    // One zoom step up (`direction` > 0) or down, keeping the image pixel
    // under (x, y) under it.
    virtual void ZoomStepAt(int direction, int x, int y) = 0;
    // The readout line for the pointer at (x, y); blank anywhere but over the
    // picture.
    virtual void ShowReadout(int x, int y) = 0;
    virtual void ClearReadout() = 0;
    // Loads the first file of a dropped list, once the event that brought it
    // has returned.
    virtual void DropFiles(const std::string& list) = 0;

    // The view the pointer tools act on.
    virtual Fl_ImageViewer& View() = 0;
    // True when (x, y) lies on the visible part of the picture (not the
    // viewer's scrollbars) while a frame is on show.
    virtual bool InView(int x, int y) const = 0;
};
