// What the main window must show for a RAW file, computed from the file, and
// a pixel comparison of a screenshot with it. Used by the end-to-end tests.
//
//   e2e-expected view FILE MODE ZOOM OUT.ppm [SCROLLX SCROLLY | end]
//       The part of the viewer that the picture covers, top-left first,
//       with the picture scrolled by (SCROLLX, SCROLLY), 0 0 by default;
//       with `end`, scrolled to the picture's right and bottom ends.
//       MODE: full (full-range render), detected (through the detected
//       threshold window) or pushed (the window [detected min, min + 1], what
//       releasing the upper slider at its lowest end leaves) or window=LO,HI
//       (through that display window). ZOOM: fit (the viewer's width) or a
//       ratio.
//   e2e-expected histogram FILE MODE OUT.ppm [log]
//       The histogram drawer as it must look (needs DISPLAY), with the band
//       of MODE: none for full, the window of detected or pushed; with log,
//       on the logarithmic scale.
//   e2e-expected readout FILE MODE ZOOM SCROLLX SCROLLY VX VY [RAW]
//       Prints the pointer readout line for the point (VX, VY) of the view,
//       from the pixel the viewer's zoomed copy shows there; with RAW, FILE
//       is the corrected frame of RAW and the line gives RAW's level too.
//   e2e-expected outline FILE ZOOM X Y W H OUT.ppm [SCROLLX SCROLLY]
//       The full-range view as `view` gives it, with the region X,Y WxH
//       outlined in yellow on its outermost screen pixels, found from the
//       pixels the viewer's zoomed copy shows, cut where the view cuts it.
//   e2e-expected yellowbox SHOT.ppm X Y W H
//       Prints the bounding box "X Y W H" of the yellow pixels in that part
//       of SHOT, in its coordinates; exit 1 unless they are exactly the
//       box's border.
//   e2e-expected regionline FILE X Y W H
//       Prints the region line of the statistics box for that region.
//   e2e-expected measurement FILE X Y W H
//       Prints the CSV row the measurements table saves for it, FILE as the
//       file.
//   e2e-expected profile FILE X Y W H SHOT.ppm
//       Exit 0 when SHOT, a screenshot of the profile window at its opening
//       size, shows the column profile of that region: a curve pixel at
//       every sample's place on a plot of that size.
//   e2e-expected geometry [W H]
//       Prints, as shell assignments, where the main window of W x H (800 x
//       700 by default) has the widgets and status strip rows the scripts
//       click and read: the window's own figures (app/WindowGeometry.h).
//   e2e-expected compare EXPECTED.ppm SHOT.ppm X Y
//       Exit 0 when SHOT holds EXPECTED at (X, Y); else names the first
//       differing pixel and both values.
//   e2e-expected selectedrow SHOT.ppm X Y H
//       Prints "TOP BOTTOM", the rows of the one run of pixels that are not
//       white in column X from row Y down H rows: in a list with a white
//       background, the item selected; exit 1 unless there is one run.
//   e2e-expected calibration DIR
//       Writes a raw frame, two dark and two flat frames, 600 columns wide,
//       to DIR (frame.raw, dark-1.raw, dark-2.raw, flat-1.raw, flat-2.raw)
//       and prints the defects planted in the corrected frame, "X Y CLASS" a
//       line in raster order.
//   e2e-expected corrected FRAME DARKS FLATS OUT.raw
//       Writes FRAME corrected by the references (DARKS and FLATS: files
//       separated by commas) and prints the window's correction line.
//   e2e-expected defects FRAME DARKS FLATS
//       Prints the defects of the corrected frame as calibration does.
//   e2e-expected defectview FRAME DARKS FLATS ZOOM OUT.ppm [SCROLLX SCROLLY]
//       The full-range view of the corrected frame as `view` gives it, every
//       screen pixel whose source pixel is a defect in its class's colour.
//   e2e-expected clippedview FILE ZOOM OUT.ppm [SCROLLX SCROLLY [AS_READ]]
//       The full-range view of FILE, screen pixels showing level 65535 red
//       and level 0 blue.
//   e2e-expected render FILE OUT.ppm
//       The full-range render of the whole frame, one pixel a pixel.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Image.H>

#include "DentalRAWReader.h"
#include "DisplayWindow.h"
#include "Fl_HistogramDrawer.h"
#include "Fl_ProfilePlot.h"
#include "PixelSpan.h"
#include "Profiles.h"
#include "GuiTest.h"
#include "ImageFacts.h"
#include "ImageRegion.h"
#include "MeasurementRow.h"
#include "RegionStatistics.h"
#include "RgbPicture.h"
#include "ViewerCopy.h"
#include "TextConversion.h"
#include "WindowGeometry.h"
#include "XConnect.h"

// After the tests' headers: it brings in Xlib, whose None macro they cannot take.
#include <FL/fl_draw.H>
#include <X11/Xlib.h>

namespace {

// The main window's viewer and histogram drawer at its opening size of
// 800 x 700, and the toolkit-wide scrollbar size the window sets. A window
// made larger (E2E_WINDOW_W and E2E_WINDOW_H in the environment) gives the
// viewer the extra width and the height its status strip leaves, and the
// histogram the extra width.
namespace G = WindowGeometry;
int kViewerW = G::kViewer.w;
int kViewerH = G::kViewer.h;
const int kScrollbar = 6;
int kHistogramW = G::kHistogram.w;
const int kHistogramH = G::kHistogram.h;

int windowW() {
    const char* w = std::getenv("E2E_WINDOW_W");
    return w != nullptr ? std::atoi(w) : G::kWidth;
}
int windowH() {
    const char* h = std::getenv("E2E_WINDOW_H");
    return h != nullptr ? std::atoi(h) : G::kHeight;
}

void sizeForWindow() {
    const int dw = windowW() - G::kWidth;
    kViewerW += dw;
    kViewerH += G::ViewerGrowth(windowH());
    kHistogramW += dw;
}

// Shell assignments of where the window, at W x H, has the places the
// scripts click and read: the widgets and the status strip's rows.
int geometry(int W, int H) {
    const int dw = W - G::kWidth, dh = G::ViewerGrowth(H);
    const int strip = G::StripGrowth(H);
    const auto middle = [](const G::Rect& r, int dx, int dy) {
        return std::to_string(r.x + dx + r.w / 2) + " " + std::to_string(r.y + dy + r.h / 2);
    };
    const G::Rect readout = G::StripRow(0);
    const G::Rect tool = G::StripRow(1);
    const G::Rect& box = G::kInfoBox;
    std::printf("VIEWER_X=%d VIEWER_Y=%d VIEWER_W=%d VIEWER_H=%d\n", G::kViewer.x, G::kViewer.y,
                G::kViewer.w + dw, G::kViewer.h + dh);
    std::printf("PATH_BOX_X=%d PATH_BOX_Y=%d\n", G::kPathBox.x, G::kPathBox.y + dh);
    std::printf("INFO_BOX_X=%d INFO_BOX_Y=%d\n", box.x, box.y + dh);
    std::printf("HISTOGRAM_X=%d HISTOGRAM_Y=%d\n", G::kHistogram.x, G::kHistogram.y + dh);
    std::printf("LOAD_BUTTON_AT=\"%s\"\n", middle(G::kLoadButton, dw, dh).c_str());
    std::printf("THRESHOLD_CHECK_AT=\"%d %d\"\n", G::kThresholdCheck.x + 55,
                G::kThresholdCheck.y + dh + G::kThresholdCheck.h / 2);
    std::printf("HIGH_SLIDER_LEFT_END=\"%d %d\"\n", G::kHighSlider.x + 1,
                G::kHighSlider.y + dh + G::kHighSlider.h / 2);
    std::printf("ZOOM_SLIDER_AT=\"%d %d\"\n", G::kZoomSlider.x + 50,
                G::kZoomSlider.y + dh + G::kZoomSlider.h / 2);
    std::printf("READOUT_X=%d READOUT_Y=%d READOUT_W=%d READOUT_H=%d\n", readout.x,
                readout.y + dh + strip, readout.w, readout.h);
    std::printf("TOOL_ROW_Y=%d\n", tool.y + dh + strip);
    std::printf("STATISTICS_BOX=%dx%d+%d+%d\n", box.w - 2 * G::kTextMargin,
                box.h + strip - G::kBoxFrame, box.x + G::kTextMargin, box.y + dh + G::kBoxFrame);
    return 0;
}

int usage() {
    std::fprintf(stderr,
                 "usage: e2e-expected view FILE MODE ZOOM OUT.ppm [SX SY | end] | histogram FILE "
                 "MODE OUT.ppm [log] |"
                 " readout FILE MODE ZOOM SX SY VX VY [RAW] | compare EXPECTED.ppm SHOT.ppm X Y\n");
    return 2;
}

struct Loaded {
    DentalRAWReader reader;
    ThresholdInfo window;   // time 0 for mode full
    bool displayed = false; // mode window=LO,HI
    DisplayWindow display;
};

bool load(const char* file, const std::string& mode, Loaded& out) {
    // Names are UTF-8, as the program takes them: "Zähne_ü.raw" too.
    const wchar_t* wide = ToWideChar(file);
    if (!wide || !out.reader.Load(wide)) {
        std::fprintf(stderr, "e2e-expected: cannot load %s\n", file);
        return false;
    }
    if (mode == "full")
        return true;
    if (mode.rfind("window=", 0) == 0) {
        std::string reason;
        out.displayed = DisplayWindow::Parse(mode.substr(7), out.display, reason);
        if (!out.displayed)
            std::fprintf(stderr, "e2e-expected: %s\n", reason.c_str());
        return out.displayed;
    }
    if (!out.reader.DetectThreshold(out.window) || out.window.time == 0) {
        std::fprintf(stderr, "e2e-expected: %s has no threshold window\n", file);
        return false;
    }
    if (mode == "pushed") {
        out.window.max = static_cast<uint16_t>(out.window.min + 1);
        out.window.wide = 1;
    } else if (mode != "detected") {
        std::fprintf(stderr, "e2e-expected: unknown mode %s\n", mode.c_str());
        return false;
    }
    return true;
}

// The frame the window shows for `mode`, zoomed as the viewer zooms it.
struct Zoomed {
    std::vector<uint8_t> rgb;
    std::unique_ptr<Fl_RGB_Image> full;
    RgbPicture scaled; // what the viewer shows of all of it
};

bool zoomed(Loaded& l, const std::string& mode, const std::string& zoom, Zoomed& out) {
    std::vector<uint8_t> grey;
    const bool ok = mode == "full" ? l.reader.Get8bitImage(grey, 1)
                    : l.displayed
                        ? l.display.Render(l.reader.Pixels().data(), l.reader.Pixels().size(), grey)
                        : l.reader.GetThresholded8bit(l.window, grey);
    if (!ok || grey.empty())
        return false;
    out.rgb.reserve(grey.size() * 3);
    for (uint8_t g : grey)
        out.rgb.insert(out.rgb.end(), {g, g, g});
    out.full =
        std::make_unique<Fl_RGB_Image>(out.rgb.data(), l.reader.Width(), l.reader.Height(), 3);

    // The ratio and the products are rounded to single precision before they
    // are truncated, as the viewer does. A fit takes the viewer's width, or,
    // where the picture would then be taller than the viewer, the width left
    // beside the vertical scrollbar: 690 / 2000 would give 690 x 518, so 2000
    // columns fit at 684 / 2000, 684 x 514.
    auto ratioFor = [&](int side) {
        float r = static_cast<float>(side) / static_cast<float>(out.full->w());
        while (static_cast<int>(static_cast<float>(out.full->w()) * r) < side)
            r = std::nextafter(r, 2.0f * r);
        return r;
    };
    float ratio = static_cast<float>(std::atof(zoom.c_str()));
    if (zoom == "fit") {
        ratio = ratioFor(kViewerW);
        if (static_cast<int>(static_cast<float>(out.full->h()) * ratio) > kViewerH)
            ratio = ratioFor(kViewerW - kScrollbar);
    }
    const int sw = static_cast<int>(static_cast<float>(out.full->w()) * ratio);
    const int sh = static_cast<int>(static_cast<float>(out.full->h()) * ratio);
    if (sw <= 0 || sh <= 0)
        return false;
    out.scaled = ViewerCopy(*out.full, sw, sh);
    return !out.scaled.empty();
}

// Where the viewer cuts the zoomed picture: the scroll position (with
// `atEnd`, the right and bottom ends) and the visible size; false when
// nothing of it shows.
bool visibleArea(const Zoomed& z, bool atEnd, int& scrollX, int& scrollY, int& visW, int& visH) {
    const int sw = z.scaled.w();
    const int sh = z.scaled.h();
    // A scrollbar takes its 6 pixels off the other direction too, which can
    // call for the second bar.
    bool vbar = sh > kViewerH;
    bool hbar = sw > kViewerW - (vbar ? kScrollbar : 0);
    vbar = sh > kViewerH - (hbar ? kScrollbar : 0);
    if (atEnd) {
        scrollX = std::max(0, sw - (kViewerW - (vbar ? kScrollbar : 0)));
        scrollY = std::max(0, sh - (kViewerH - (hbar ? kScrollbar : 0)));
    }
    visW = std::min(sw - scrollX, kViewerW - (vbar ? kScrollbar : 0));
    visH = std::min(sh - scrollY, kViewerH - (hbar ? kScrollbar : 0));
    return scrollX >= 0 && scrollY >= 0 && visW > 0 && visH > 0;
}

int view(const char* file, const std::string& mode, const std::string& zoom, const char* outPath,
         int scrollX, int scrollY, bool atEnd) {
    Loaded l;
    Zoomed z;
    int visW = 0, visH = 0;
    if (!load(file, mode, l) || !zoomed(l, mode, zoom, z) ||
        !visibleArea(z, atEnd, scrollX, scrollY, visW, visH))
        return 1;
    const RgbPicture pic = z.scaled.crop(scrollX, scrollY, visW, visH);
    return pic.writePpm(outPath) ? 0 : 1;
}

// Headerless 16-bit little-endian levels, 1504 rows of `width`.
const int kRows = 1504;

bool readLevels(const std::string& path, std::vector<uint16_t>& levels, int& width) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.is_open() || bytes.empty() || bytes.size() % (2 * kRows) != 0) {
        std::fprintf(stderr, "e2e-expected: %s is not a whole frame of 1504 rows\n", path.c_str());
        return false;
    }
    levels.resize(bytes.size() / 2);
    for (size_t i = 0; i < levels.size(); ++i)
        levels[i] = static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                          static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    width = static_cast<int>(levels.size() / kRows);
    return true;
}

bool writeLevels(const std::string& path, const std::vector<uint16_t>& levels) {
    std::string bytes(levels.size() * 2, '\0');
    for (size_t i = 0; i < levels.size(); ++i) {
        bytes[2 * i] = static_cast<char>(levels[i] & 0xff);
        bytes[2 * i + 1] = static_cast<char>(levels[i] >> 8);
    }
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The pixel is found in the zoomed copy itself, not by a formula: the grey on
// show at the point, and the level of the one source pixel with that grey
// at the place the copy took it from.
// The source column and row of every pixel of the zoomed copy: the same
// copy made of a picture of column numbers and of one of row numbers.
bool sourceIndices(const Zoomed& z, std::vector<int>& columnOf, std::vector<int>& rowOf) {
    const int w = z.full->w(), h = z.full->h();
    std::vector<uint8_t> columns(static_cast<size_t>(w) * h * 3), rows(columns.size());
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            uint8_t* pc = &columns[(static_cast<size_t>(r) * w + c) * 3];
            uint8_t* pr = &rows[(static_cast<size_t>(r) * w + c) * 3];
            pc[0] = static_cast<uint8_t>(c & 255);
            pc[1] = static_cast<uint8_t>(c >> 8);
            pc[2] = static_cast<uint8_t>(c >> 16);
            pr[0] = static_cast<uint8_t>(r & 255);
            pr[1] = static_cast<uint8_t>(r >> 8);
        }
    Fl_RGB_Image colImage(columns.data(), w, h, 3), rowImage(rows.data(), w, h, 3);
    const RgbPicture colCopy = ViewerCopy(colImage, z.scaled.w(), z.scaled.h());
    const RgbPicture rowCopy = ViewerCopy(rowImage, z.scaled.w(), z.scaled.h());
    if (colCopy.empty() || rowCopy.empty())
        return false;
    const size_t n = static_cast<size_t>(z.scaled.w()) * z.scaled.h();
    columnOf.resize(n);
    rowOf.resize(n);
    const uint8_t* pc = colCopy.bytes().data();
    const uint8_t* pr = rowCopy.bytes().data();
    for (size_t i = 0; i < n; ++i) {
        columnOf[i] = pc[3 * i] | pc[3 * i + 1] << 8 | pc[3 * i + 2] << 16;
        rowOf[i] = pr[3 * i] | pr[3 * i + 1] << 8;
    }
    return true;
}

int readout(const char* file, const std::string& mode, const std::string& zoom, int scrollX,
            int scrollY, int vx, int vy, const char* rawFile) {
    Loaded l;
    Zoomed z;
    if (!load(file, mode, l) || !zoomed(l, mode, zoom, z))
        return 1;
    const int x = scrollX + vx, y = scrollY + vy;
    if (x < 0 || y < 0 || x >= z.scaled.w() || y >= z.scaled.h())
        return 1;
    // Which source pixel the copy put at (x, y).
    std::vector<int> columnOf, rowOf;
    if (!sourceIndices(z, columnOf, rowOf))
        return 1;
    const int w = z.full->w();
    const size_t index = static_cast<size_t>(y) * z.scaled.w() + x;
    const size_t at = index * 3;
    const int column = columnOf[index];
    const int row = rowOf[index];
    std::vector<uint16_t> pixels;
    if (!l.reader.GetPixels(pixels))
        return 1;
    const int grey = z.scaled.bytes()[at];
    const uint16_t level = pixels[static_cast<size_t>(row) * w + column];
    if (rawFile == nullptr) {
        std::printf("Pointer x = %d, y = %d, level = %d (grey %d)\n", column, row, level, grey);
        return 0;
    }
    std::vector<uint16_t> raw;
    int rawWidth = 0;
    if (!readLevels(rawFile, raw, rawWidth) || rawWidth != w)
        return 1;
    std::printf("Pointer x = %d, y = %d, level = %d (raw %d) (grey %d)\n", column, row, level,
                raw[static_cast<size_t>(row) * w + column], grey);
    return 0;
}

int outline(const char* file, const std::string& zoom, int x, int y, int w, int h,
            const char* outPath, int scrollX, int scrollY) {
    const std::string viewPath = std::string(outPath) + ".view";
    if (view(file, "full", zoom, viewPath.c_str(), scrollX, scrollY, false) != 0)
        return 1;
    RgbPicture pic = RgbPicture::readPpm(viewPath);
    std::remove(viewPath.c_str());
    Loaded l;
    Zoomed z;
    std::vector<int> columnOf, rowOf;
    if (!load(file, "full", l) || !zoomed(l, "full", zoom, z) || !sourceIndices(z, columnOf, rowOf))
        return 1;
    const int sw = z.scaled.w(), sh = z.scaled.h();
    auto inside = [&](int zx, int zy) {
        if (zx < 0 || zy < 0 || zx >= sw || zy >= sh)
            return false;
        const size_t at = static_cast<size_t>(zy) * sw + zx;
        return columnOf[at] >= x && columnOf[at] < x + w && rowOf[at] >= y && rowOf[at] < y + h;
    };
    for (int py = 0; py < pic.h(); ++py)
        for (int px = 0; px < pic.w(); ++px) {
            const int zx = px + scrollX, zy = py + scrollY;
            if (inside(zx, zy) && (!inside(zx - 1, zy) || !inside(zx + 1, zy) ||
                                   !inside(zx, zy - 1) || !inside(zx, zy + 1)))
                pic.set(px, py, Rgb{255, 255, 0});
        }
    return pic.writePpm(outPath) ? 0 : 1;
}

// The full-range view of the frame `l` holds at `zoom`, scrolled by
// (scrollX, scrollY), with every screen pixel whose source pixel (at index
// y * width + x) `mark` gives a colour painted in it (`mark` is handed the
// pixel's colour in the render).
template <typename Mark>
int markedView(Loaded& l, const std::string& zoom, int scrollX, int scrollY, Mark mark,
               const char* outPath) {
    Zoomed z;
    std::vector<int> columnOf, rowOf;
    int visW = 0, visH = 0;
    if (!zoomed(l, "full", zoom, z) || !visibleArea(z, false, scrollX, scrollY, visW, visH) ||
        !sourceIndices(z, columnOf, rowOf))
        return 1;
    RgbPicture pic = z.scaled.crop(scrollX, scrollY, visW, visH);
    const int sw = z.scaled.w();
    const size_t width = static_cast<size_t>(l.reader.Width());
    for (int py = 0; py < visH; ++py)
        for (int px = 0; px < visW; ++px) {
            const size_t at = static_cast<size_t>(py + scrollY) * sw + px + scrollX;
            Rgb c = pic.at(px, py);
            if (mark(static_cast<size_t>(rowOf[at]) * width + columnOf[at], c))
                pic.set(px, py, c);
        }
    return pic.writePpm(outPath) ? 0 : 1;
}

// Saturation is the sensor's, judged on the frame as read (`asRead`, the
// file itself when null); 0 on the levels shown. A pixel saturated as read
// but below the maximum once corrected keeps its grey in the red channel,
// which the readout and the PNG save read: (228, 0, 0), not (255, 0, 0).
int clippedView(const char* file, const std::string& zoom, const char* outPath, int scrollX,
                int scrollY, const char* asRead) {
    Loaded l;
    if (!load(file, "full", l))
        return 1;
    Loaded raw;
    if (asRead && !load(asRead, "full", raw))
        return 1;
    const std::vector<uint16_t>& levels = l.reader.Pixels();
    const std::vector<uint16_t>& read = asRead ? raw.reader.Pixels() : levels;
    if (read.size() != levels.size())
        return 1;
    const auto mark = [&](size_t i, Rgb& c) {
        if (read[i] == 65535)
            c = Rgb{levels[i] == 65535 ? uint8_t{255} : c.r, 0, 0};
        else if (levels[i] == 0)
            c = Rgb{0, 0, 255};
        return read[i] == 65535 || levels[i] == 0;
    };
    return markedView(l, zoom, scrollX, scrollY, mark, outPath);
}

int render(const char* file, const char* outPath) {
    Loaded l;
    Zoomed z;
    return load(file, "full", l) && zoomed(l, "full", "1", z) &&
                   RgbPicture::of(*z.full).writePpm(outPath)
               ? 0
               : 1;
}

int selectedRow(const char* shotPath, int x, int y0, int h) {
    const RgbPicture shot = RgbPicture::readPpm(shotPath);
    if (shot.empty() || x >= shot.w() || y0 + h > shot.h()) {
        std::fprintf(stderr, "e2e-expected: %s does not hold that column\n", shotPath);
        return 1;
    }
    const Rgb white{255, 255, 255};
    int top = -1, bottom = -1;
    for (int y = y0; y < y0 + h; ++y) {
        if (shot.at(x, y) == white)
            continue;
        if (top >= 0 && y != bottom + 1) {
            std::fprintf(stderr, "e2e-expected: more than one item is selected\n");
            return 1;
        }
        top = top < 0 ? y : top;
        bottom = y;
    }
    if (top < 0)
        return 1;
    std::printf("%d %d\n", top, bottom);
    return 0;
}

struct Defect {
    int x, y;
    std::string name; // dead, saturated, over, under or no-flat
};

// The frames of the calibration fixture. The dark is a ramp of 180 .. 329
// plus a 0 .. 3 pattern that differs between its two frames, so its mean has
// halves; the flat adds a vignetting of 24000 at the middle falling to 9600
// at the corners; the raw frame is dark plus the vignetted picture
// 16000 +- 5000 * sin(x / 37) * cos(y / 53), which corrects to a picture
// without the vignetting and is smooth enough that only the planted pixels
// lie beyond 1.3x or 0.6x their 21 x 21 median.
struct CalibrationFrames {
    static constexpr int kWidth = 600;
    std::vector<uint16_t> frame, dark[2], flat[2];
    std::vector<Defect> planted;

    CalibrationFrames() {
        const size_t n = static_cast<size_t>(kWidth) * kRows;
        frame.resize(n);
        for (int k = 0; k < 2; ++k) {
            dark[k].resize(n);
            flat[k].resize(n);
        }
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const size_t i = at(x, y);
                dark[0][i] = static_cast<uint16_t>(180 + x / 4 + (3 * x + 5 * y) % 4);
                dark[1][i] = static_cast<uint16_t>(180 + x / 4 + (5 * x + 3 * y) % 4);
                flat[0][i] = static_cast<uint16_t>(dark[0][i] + gain(x, y) + (x + 2 * y) % 5);
                flat[1][i] = static_cast<uint16_t>(dark[1][i] + gain(x, y) + (2 * x + y) % 5);
                frame[i] = exposed(x, y, 1.0);
            }
        // Below the dark, 100 and 0 correct to less than 0: clamped, dead.
        plant(40, 30, 100, "dead");
        plant(60, 90, 0, "dead");
        // A flat only 3000 above the dark lifts 65535 far above the top, and
        // 65000 under a gain of about 1.15 is lifted above it too; saturation
        // is judged as read, so only the first is saturated, the second
        // over-responding at the top of the corrected range.
        for (auto& f : flat)
            f[at(100, 20)] = static_cast<uint16_t>(dark[0][at(100, 20)] + 3000);
        plant(100, 20, 65535, "saturated");
        plant(150, 100, 65000, "over");
        // 65535 under a gain below 1 is no longer the maximum once corrected,
        // but the sensor saturated there: S paints it red, D calls it saturated.
        plant(300, 300, 65535, "saturated");
        for (int y = 60; y < 62; ++y)
            for (int x = 180; x < 182; ++x)
                plant(x, y, exposed(x, y, 1.6), "over");
        plant(20, 120, exposed(20, 120, 0.4), "under");
        // A flat below the dark, and one equal to it: F - D < 0 and = 0.
        for (auto& f : flat)
            f[at(120, 50)] = 150;
        plant(120, 50, static_cast<uint16_t>(dark[0][at(120, 50)] + 500), "no-flat");
        for (int k = 0; k < 2; ++k)
            flat[k][at(200, 110)] = dark[k][at(200, 110)];
        plant(200, 110, frame[at(200, 110)], "no-flat");
        std::sort(planted.begin(), planted.end(),
                  [](const Defect& a, const Defect& b) { return at(a.x, a.y) < at(b.x, b.y); });
    }

    static size_t at(int x, int y) { return static_cast<size_t>(y) * kWidth + x; }

    static int gain(int x, int y) {
        const double u = (x - 300) / 300.0, v = (y - 752) / 752.0;
        return static_cast<int>(std::lround(24000 * (1 - 0.3 * (u * u + v * v))));
    }

    uint16_t exposed(int x, int y, double factor) const {
        const double picture = 16000 + 5000 * std::sin(x / 37.0) * std::cos(y / 53.0);
        const size_t i = at(x, y);
        const double d = (dark[0][i] + dark[1][i]) / 2.0;
        return static_cast<uint16_t>(std::lround(d + gain(x, y) * picture * factor / 18000));
    }

    void plant(int x, int y, uint16_t level, const char* name) {
        frame[at(x, y)] = level;
        planted.push_back(Defect{x, y, name});
    }
};

void printDefects(const std::vector<Defect>& defects) {
    for (const Defect& d : defects)
        std::printf("%d %d %s\n", d.x, d.y, d.name.c_str());
}

int calibration(const std::string& dir) {
    const CalibrationFrames c;
    const bool written =
        writeLevels(dir + "/frame.raw", c.frame) && writeLevels(dir + "/dark-1.raw", c.dark[0]) &&
        writeLevels(dir + "/dark-2.raw", c.dark[1]) &&
        writeLevels(dir + "/flat-1.raw", c.flat[0]) && writeLevels(dir + "/flat-2.raw", c.flat[1]);
    if (!written) {
        std::fprintf(stderr, "e2e-expected: cannot write the frames to %s\n", dir.c_str());
        return 1;
    }
    printDefects(c.planted);
    return 0;
}

// The corrected frame, from the definition: D and F the per-pixel means of
// the dark and flat frames, m the mean of F - D over the pixels where it is
// above 0, C = (R - D) * m / (F - D) there and R - D elsewhere, rounded to
// the nearest level with halves up and clamped to 0 .. 65535.
struct Corrected {
    std::vector<uint16_t> levels;
    std::vector<uint16_t> asRead; // the frame before the correction
    std::vector<bool> noFlat;
    int width = 0;
    size_t darks = 0, flats = 0, low = 0, high = 0;
};

std::vector<std::string> splitList(const std::string& list) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t comma = std::min(list.find(',', start), list.size());
        if (comma > start)
            names.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return names;
}

// The per-pixel mean of the frames of `list`; false unless each is `width`
// wide.
bool meanOf(const std::string& list, int width, std::vector<double>& mean, size_t& frames) {
    const std::vector<std::string> names = splitList(list);
    frames = names.size();
    mean.assign(static_cast<size_t>(width) * kRows, 0.0);
    for (const std::string& name : names) {
        std::vector<uint16_t> levels;
        int w = 0;
        if (!readLevels(name, levels, w))
            return false;
        if (w != width) {
            std::fprintf(stderr, "e2e-expected: %s is %d wide, not %d\n", name.c_str(), w, width);
            return false;
        }
        for (size_t i = 0; i < levels.size(); ++i)
            mean[i] += levels[i];
    }
    for (double& v : mean)
        v /= static_cast<double>(frames);
    return frames > 0;
}

bool correct(const char* frame, const std::string& darks, const std::string& flats,
             Corrected& out) {
    std::vector<uint16_t> raw;
    std::vector<double> dark, flat;
    if (!readLevels(frame, raw, out.width) || !meanOf(darks, out.width, dark, out.darks) ||
        !meanOf(flats, out.width, flat, out.flats))
        return false;
    double sum = 0;
    size_t responding = 0;
    for (size_t i = 0; i < raw.size(); ++i)
        if (flat[i] - dark[i] > 0) {
            sum += flat[i] - dark[i];
            ++responding;
        }
    const double m = sum / static_cast<double>(responding);
    out.levels.resize(raw.size());
    out.asRead = raw;
    out.noFlat.assign(raw.size(), false);
    for (size_t i = 0; i < raw.size(); ++i) {
        const double response = flat[i] - dark[i];
        out.noFlat[i] = !(response > 0);
        const double c = out.noFlat[i] ? raw[i] - dark[i] : (raw[i] - dark[i]) * m / response;
        const double whole = std::floor(c);
        const double level = whole + (c - whole >= 0.5 ? 1 : 0);
        out.low += level < 0;
        out.high += level > 65535;
        out.levels[i] = static_cast<uint16_t>(std::clamp(level, 0.0, 65535.0));
    }
    return true;
}

std::string framesText(size_t n) {
    return std::to_string(n) + (n == 1 ? " frame" : " frames");
}

int corrected(const char* frame, const char* darks, const char* flats, const char* outPath) {
    Corrected c;
    if (!correct(frame, darks, flats, c) || !writeLevels(outPath, c.levels))
        return 1;
    std::printf("Corrected: dark %s, flat %s, clamped %zu low, %zu high\n",
                framesText(c.darks).c_str(), framesText(c.flats).c_str(), c.low, c.high);
    return 0;
}

// Every pixel's class, from the definitions, "" for none: F - D <= 0 first,
// then level 0, level 65535, above 1.3x and below 0.6x the median of the
// 21 x 21 window around it, cut at the frame's edges, the upper middle of
// an even count.
std::vector<std::string> defectClasses(const Corrected& c) {
    const int k = 21 / 2, width = c.width;
    std::vector<std::string> classes(c.levels.size());
    std::vector<uint16_t> window;
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            const uint16_t level = c.levels[i];
            window.clear();
            for (int wy = std::max(0, y - k); wy <= std::min(kRows - 1, y + k); ++wy)
                for (int wx = std::max(0, x - k); wx <= std::min(width - 1, x + k); ++wx)
                    window.push_back(c.levels[static_cast<size_t>(wy) * width + wx]);
            std::nth_element(window.begin(), window.begin() + window.size() / 2, window.end());
            const double median = window[window.size() / 2];
            // Saturation is the sensor's, as read, before every other verdict.
            if (c.asRead[i] == 65535)
                classes[i] = "saturated";
            else if (c.noFlat[i])
                classes[i] = "no-flat";
            else if (level == 0)
                classes[i] = "dead";
            else if (level > 1.3 * median)
                classes[i] = "over";
            else if (level < 0.6 * median)
                classes[i] = "under";
        }
    return classes;
}

int defects(const char* frame, const char* darks, const char* flats) {
    Corrected c;
    if (!correct(frame, darks, flats, c))
        return 1;
    const std::vector<std::string> classes = defectClasses(c);
    std::vector<Defect> found;
    for (size_t i = 0; i < classes.size(); ++i)
        if (!classes[i].empty())
            found.push_back(
                Defect{static_cast<int>(i % c.width), static_cast<int>(i / c.width), classes[i]});
    printDefects(found);
    return 0;
}

// The marks as the manual page gives their colours.
int defectView(const char* frame, const char* darks, const char* flats, const std::string& zoom,
               const char* outPath, int scrollX, int scrollY) {
    Corrected c;
    Loaded l;
    if (!correct(frame, darks, flats, c))
        return 1;
    const std::vector<std::string> classes = defectClasses(c);
    if (!l.reader.Adopt(std::move(c.levels)))
        return 1;
    const auto mark = [&](size_t i, Rgb& colour) {
        const std::string& name = classes[i];
        if (name == "no-flat")
            colour = Rgb{255, 0, 255};
        else if (name == "dead")
            colour = Rgb{0, 0, 255};
        else if (name == "saturated")
            colour = Rgb{255, 0, 0};
        else if (name == "over")
            colour = Rgb{255, 128, 0};
        else if (name == "under")
            colour = Rgb{0, 255, 255};
        return !name.empty();
    };
    return markedView(l, zoom, scrollX, scrollY, mark, outPath);
}

int yellowbox(const char* shotPath, int x0, int y0, int w, int h) {
    const RgbPicture shot = RgbPicture::readPpm(shotPath);
    const Rgb yellow{255, 255, 0};
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = y0; y < y0 + h && y < shot.h(); ++y)
        for (int x = x0; x < x0 + w && x < shot.w(); ++x)
            if (shot.at(x, y) == yellow) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < 0) {
        std::fprintf(stderr, "e2e-expected: no yellow pixel\n");
        return 1;
    }
    std::printf("%d %d %d %d\n", left, top, right - left + 1, bottom - top + 1);
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            const bool border = x == left || x == right || y == top || y == bottom;
            if (border != (shot.at(x, y) == yellow)) {
                std::fprintf(stderr, "e2e-expected: pixel %d,%d %s\n", x, y,
                             border ? "of the border is not yellow" : "inside the box is yellow");
                return 1;
            }
        }
    return 0;
}

int region(const char* file, int x, int y, int w, int h, bool row) {
    Loaded l;
    if (!load(file, "full", l))
        return 1;
    const RegionStatistics s = RegionStatistics::Of(l.reader, ImageRegion{x, y, w, h});
    const std::string text = row ? MeasurementRow::Of(file, s).Row(MeasurementRow::Format::kCsv)
                                 : ImageFacts::RegionText(s) + "\n";
    std::fputs(text.c_str(), stdout);
    return 0;
}

int profile(const char* file, int x, int y, int w, int h, const char* shotPath) {
    Loaded l;
    if (!load(file, "full", l))
        return 1;
    const std::vector<double> values =
        Profiles::ColumnProfile(PixelSpan::Of(l.reader), ImageRegion{x, y, w, h});
    const RgbPicture shot = RgbPicture::readPpm(shotPath);
    Fl_ProfilePlot plot(0, 0, shot.w(), shot.h());
    plot.profile(values, x);
    int X, Y, W, H;
    plot.plotarea(X, Y, W, H);
    const int n = static_cast<int>(values.size());
    int missing = 0;
    for (int i = 0; i < n; ++i) {
        const int px =
            X + static_cast<int>(std::lround(static_cast<double>(i) * (W - 1) / (n - 1)));
        const int py = Y + H - 1 -
                       static_cast<int>(std::lround((values[i] - plot.low()) * (H - 1) /
                                                    (plot.high() - plot.low())));
        if (!(shot.at(px, py) == Rgb{0, 0, 255}) && missing++ == 0)
            std::fprintf(stderr, "e2e-expected: sample %d (%.3f) is not drawn at %d,%d\n", i,
                         values[i], px, py);
    }
    return n > 1 && missing == 0 ? 0 : 1;
}

int histogram(const char* file, const std::string& mode, const char* outPath, bool log) {
    Loaded l;
    if (!load(file, mode, l))
        return 1;
    if (!ConnectToX() || !gui::openDisplay()) {
        std::fprintf(stderr, "e2e-expected: no X server at DISPLAY\n");
        return 1;
    }
    std::vector<int32_t> counts;
    if (!l.reader.GetHistogram(counts))
        return 1;
    Fl_Double_Window win(kHistogramW, kHistogramH);
    auto* drawer = new Fl_HistogramDrawer(0, 0, kHistogramW, kHistogramH);
    win.end();
    drawer->data(counts);
    if (l.window.time != 0) {
        drawer->showhighlight(true);
        drawer->highlight(l.window.min, l.window.max);
    } else {
        drawer->showhighlight(false);
    }
    drawer->levels(l.reader.MaxLevel());
    drawer->logscale(log);
    if (!gui::showAndPaint(win))
        return 1;
    const RgbPicture pic = gui::readBack(win, 0, 0, kHistogramW, kHistogramH);
    return !pic.empty() && pic.writePpm(outPath) ? 0 : 1;
}

int compare(const char* expectedPath, const char* shotPath, int x0, int y0) {
    const RgbPicture expected = RgbPicture::readPpm(expectedPath);
    const RgbPicture shot = RgbPicture::readPpm(shotPath);
    if (expected.empty() || shot.empty()) {
        std::printf("cannot read %s or %s\n", expectedPath, shotPath);
        return 1;
    }
    if (x0 + expected.w() > shot.w() || y0 + expected.h() > shot.h()) {
        std::printf("a %dx%d picture at (%d, %d) does not fit the %dx%d screenshot\n", expected.w(),
                    expected.h(), x0, y0, shot.w(), shot.h());
        return 1;
    }
    long differing = 0;
    int fx = -1, fy = -1;
    for (int y = 0; y < expected.h(); ++y)
        for (int x = 0; x < expected.w(); ++x)
            if (expected.at(x, y) != shot.at(x0 + x, y0 + y)) {
                if (differing++ == 0) {
                    fx = x;
                    fy = y;
                }
            }
    if (differing == 0)
        return 0;
    const Rgb e = expected.at(fx, fy);
    const Rgb s = shot.at(x0 + fx, y0 + fy);
    std::printf("%ld of %d pixels differ; first at (%d, %d) of the region: expected (%d, %d, %d), "
                "on screen "
                "(%d, %d, %d)\n",
                differing, expected.w() * expected.h(), fx, fy, e.r, e.g, e.b, s.r, s.g, s.b);
    return 1;
}

// Asks the window `id` to close as a window manager's close button does, with
// a WM_DELETE_WINDOW message; the suite runs without a window manager.
int closeWindow(const char* id) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return 2;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = static_cast<Window>(std::strtoul(id, nullptr, 0));
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, e.xclient.window, False, NoEventMask, &e);
    XCloseDisplay(display);
    return sent != 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usage();
    sizeForWindow();
    const std::string cmd = argv[1];
    if (cmd == "view" && (argc == 6 || argc == 8))
        return view(argv[2], argv[3], argv[4], argv[5], argc > 7 ? std::atoi(argv[6]) : 0,
                    argc > 7 ? std::atoi(argv[7]) : 0, false);
    if (cmd == "view" && argc == 7 && std::string(argv[6]) == "end")
        return view(argv[2], argv[3], argv[4], argv[5], 0, 0, true);
    if (cmd == "histogram" && (argc == 5 || argc == 6))
        return histogram(argv[2], argv[3], argv[4], argc > 5 && std::string(argv[5]) == "log");
    if (cmd == "readout" && (argc == 9 || argc == 10))
        return readout(argv[2], argv[3], argv[4], std::atoi(argv[5]), std::atoi(argv[6]),
                       std::atoi(argv[7]), std::atoi(argv[8]), argc > 9 ? argv[9] : nullptr);
    if (cmd == "outline" && (argc == 9 || argc == 11))
        return outline(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]),
                       std::atoi(argv[7]), argv[8], argc > 10 ? std::atoi(argv[9]) : 0,
                       argc > 10 ? std::atoi(argv[10]) : 0);
    if (cmd == "yellowbox" && argc == 7)
        return yellowbox(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                         std::atoi(argv[6]));
    if ((cmd == "regionline" || cmd == "measurement") && argc == 7)
        return region(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                      std::atoi(argv[6]), cmd == "measurement");
    if (cmd == "profile" && argc == 8)
        return profile(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                       std::atoi(argv[6]), argv[7]);
    if (cmd == "selectedrow" && argc == 6)
        return selectedRow(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    if (cmd == "calibration" && argc == 3)
        return calibration(argv[2]);
    if (cmd == "corrected" && argc == 6)
        return corrected(argv[2], argv[3], argv[4], argv[5]);
    if (cmd == "defects" && argc == 5)
        return defects(argv[2], argv[3], argv[4]);
    if (cmd == "defectview" && (argc == 7 || argc == 9))
        return defectView(argv[2], argv[3], argv[4], argv[5], argv[6],
                          argc > 8 ? std::atoi(argv[7]) : 0, argc > 8 ? std::atoi(argv[8]) : 0);
    if (cmd == "clippedview" && (argc == 5 || argc == 7 || argc == 8))
        return clippedView(argv[2], argv[3], argv[4], argc > 6 ? std::atoi(argv[5]) : 0,
                           argc > 6 ? std::atoi(argv[6]) : 0, argc > 7 ? argv[7] : nullptr);
    if (cmd == "render" && argc == 4)
        return render(argv[2], argv[3]);
    if (cmd == "geometry" && (argc == 2 || argc == 4))
        return geometry(argc == 4 ? std::atoi(argv[2]) : G::kWidth,
                        argc == 4 ? std::atoi(argv[3]) : G::kHeight);
    if (cmd == "close" && argc == 3)
        return closeWindow(argv[2]);
    if (cmd == "compare" && argc == 6)
        return compare(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
    return usage();
}
