// What the main window must show around a hostile file, for the end-to-end
// tests of tests/hostile.
//
//   hostile-expected box info|path TEXT OUT.ppm
//       The information box (790 x 80) or the path box (690 x 20) as the
//       window draws it with the label TEXT (needs DISPLAY).
//   hostile-expected statistics FILE
//       Prints the information box's text after FILE has loaded: its
//       statistics and, when a threshold window is found, its bounds.
//   hostile-expected zoom FILE RATIO
//       Prints, with every digit a float needs, the ratio the main window's
//       viewer shows FILE at when it is asked for RATIO.
//   hostile-expected empty-view W H OUT.ppm
//       The viewer with no picture: its background over the W x H pixels at
//       its top-left corner.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>

#include "DentalRAWReader.h"
#include "Fl_ImageViewer.h"
#include "GuiTest.h"
#include "RgbPicture.h"
#include "XConnect.h"

namespace {

// The main window's layout: the viewer is 690 x 400.
const int kViewerW = 690;
const int kViewerH = 400;

int usage() {
    std::fprintf(stderr, "usage: hostile-expected box info|path TEXT OUT.ppm | statistics FILE |"
                         " zoom FILE RATIO | empty-view W H OUT.ppm\n");
    return 2;
}

bool load(const char* file, DentalRAWReader& reader) {
    const std::string name(file);
    const std::wstring wide(name.begin(), name.end());
    if (reader.Load(wide.c_str()))
        return true;
    std::fprintf(stderr, "hostile-expected: cannot load %s\n", file);
    return false;
}

// The two boxes with the settings the window gives them.
int box(const std::string& which, const char* text, const char* outPath) {
    if (which != "info" && which != "path")
        return usage();
    if (!ConnectToX() || !gui::openDisplay()) {
        std::fprintf(stderr, "hostile-expected: no X server at DISPLAY\n");
        return 1;
    }
    const bool info = which == "info";
    const int w = info ? 790 : 690;
    const int h = info ? 80 : 20;
    Fl_Double_Window win(w, h);
    win.color(FL_WHITE);
    auto* b = new Fl_Box(0, 0, w, h, text);
    win.end();
    b->box(FL_DOWN_BOX);
    b->color(FL_WHITE);
    b->labelcolor(FL_BLACK);
    b->labelsize(11);
    if (info) {
        b->align(FL_ALIGN_TOP | FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
        b->labelfont(FL_COURIER);
    } else {
        b->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    }
    if (!gui::showAndPaint(win))
        return 1;
    const RgbPicture pic = gui::readBack(win, 0, 0, w, h);
    return !pic.empty() && pic.writePpm(outPath) ? 0 : 1;
}

int statistics(const char* file) {
    DentalRAWReader reader;
    if (!load(file, reader))
        return 1;
    std::printf("Pixels count = %d ( %d x %d )\nImage levels, min = %d | med = %d | max = %d",
                reader.PixelCount(), reader.Width(), reader.Height(), reader.MinLevel(),
                reader.MedLevel(), reader.MaxLevel());
    ThresholdInfo window;
    if (reader.DetectThreshold(window) && window.time != 0)
        std::printf("\nThreshold min = %d, max = %d, wide = %d\n", window.min, window.max,
                    window.wide);
    return 0;
}

// The main window's frames draw only what shows, so the viewer holds a zoom
// only where its copy would take more memory than kMaxZoomedPixels.
int zoom(const char* file, const char* ratio) {
    DentalRAWReader reader;
    if (!load(file, reader))
        return 1;
    const float asked = static_cast<float>(std::atof(ratio));
    const float shown = Fl_ImageViewer::boundedratio(reader.Width(), reader.Height(), asked);
    std::printf("%.9g\n", static_cast<double>(shown));
    return 0;
}

int emptyView(int w, int h, const char* outPath) {
    if (w <= 0 || h <= 0 || w > kViewerW || h > kViewerH)
        return usage();
    // The viewer's flat box in the toolkit's default widget colour.
    const RgbPicture pic(w, h, gui::toolkitColor(FL_BACKGROUND_COLOR));
    return pic.writePpm(outPath) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usage();
    const std::string cmd = argv[1];
    if (cmd == "box" && argc == 5)
        return box(argv[2], argv[3], argv[4]);
    if (cmd == "statistics" && argc == 3)
        return statistics(argv[2]);
    if (cmd == "zoom" && argc == 4)
        return zoom(argv[2], argv[3]);
    if (cmd == "empty-view" && argc == 5)
        return emptyView(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
    return usage();
}
