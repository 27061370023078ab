#pragma once

#include <string>

#include "Feature.h"

class DifferenceFeature;
class WindowFeatures;
class WindowServices;

// Saving what the window shows: the picture as PNG, the counts as CSV or on
// the clipboard.
class SavingFeature : public Feature {
public:
    explicit SavingFeature(WindowServices& window) : window_(window) {}

    // Saves the picture on show (the last render at full resolution, through
    // the threshold window, at full range or through the display window) as
    // an 8-bit PNG, greyscale or, through a colour table other than grey,
    // RGB, with text chunks "Display window" and "Colour table" saying how it
    // was painted through a display window (the full-range and threshold
    // pictures have none, the bytes --export writes); to a file chosen in
    // the save chooser, which asks before
    // replacing one. An alert gives the reason when it cannot be written; the
    // file is then as it was.
    void SavePictureAs();
    // While the difference view is on, what it shows: the RGB picture of
    // A - B in its diverging table, with text chunks "Difference" (the two
    // frames' names), "Display window" (-M,M) and "Colour table"; chosen
    // and reported as SavePictureAs.
    void SaveDifferenceAs(const DifferenceFeature& difference);
    // Saves the non-zero counts of the loaded image as CSV ("level,count"),
    // chosen and reported in the same way.
    void SaveCountsAs();

    // SavePictureAs, or SaveDifferenceAs while the difference view is on.
    static void SavePicture(WindowFeatures& f, int);
    static void SaveCounts(WindowFeatures& f, int);
    // While the count list has the keyboard focus, puts the non-zero counts on
    // the clipboard.
    static void CopyCounts(WindowFeatures& f, int);

private:
    WindowServices& window_;

    // The save chooser, opened beside the image on show with a name made
    // from its own. False when the user cancels or gives no name (which
    // alerts).
    bool ChooseTarget(const char* title, const char* filter, const char* ending,
                      std::string& chosen);
};
