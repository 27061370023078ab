// What the main window must show for a RAW file, computed from the file, and
// a pixel comparison of a screenshot with it. Used by the end-to-end tests.
//
//   e2e-expected view FILE MODE ZOOM OUT.ppm [SCROLLX SCROLLY | end]
//       The part of the viewer that the picture covers, top-left first,
//       with the picture scrolled by (SCROLLX, SCROLLY), 0 0 by default;
//       with `end`, scrolled to the picture's right and bottom ends.
//       MODE: full (full-range render), detected (through the detected
//       threshold window) or pushed (the window [detected min, min + 1], what
//       releasing the upper slider at its lowest end leaves). ZOOM: fit (the
//       viewer's width) or a ratio.
//   e2e-expected histogram FILE MODE OUT.ppm [log]
//       The histogram drawer as it must look (needs DISPLAY), with the band
//       of MODE: none for full, the window of detected or pushed; with log,
//       on the logarithmic scale.
//   e2e-expected readout FILE MODE ZOOM SCROLLX SCROLLY VX VY
//       Prints the pointer readout line for the point (VX, VY) of the view,
//       from the pixel the toolkit's zoomed copy shows there.
//   e2e-expected outline FILE ZOOM X Y W H OUT.ppm [SCROLLX SCROLLY]
//       The full-range view as `view` gives it, with the region X,Y WxH
//       outlined in yellow on its outermost screen pixels, found from the
//       pixels the toolkit's zoomed copy shows, cut where the view cuts it.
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
//   e2e-expected compare EXPECTED.ppm SHOT.ppm X Y
//       Exit 0 when SHOT holds EXPECTED at (X, Y); else names the first
//       differing pixel and both values.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Image.H>

#include "DentalRAWReader.h"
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
#include "TextConversion.h"
#include "XConnect.h"

namespace {

// The main window's viewer and histogram drawer at its opening size of
// 800 x 700, and the toolkit-wide scrollbar size the window sets. A window
// made larger (E2E_WINDOW_W and E2E_WINDOW_H in the environment) gives the
// viewer the extra width and height and the histogram the extra width.
int kViewerW = 690;
int kViewerH = 400;
const int kScrollbar = 6;
int kHistogramW = 740;
const int kHistogramH = 100;

void sizeForWindow() {
    const char* w = std::getenv("E2E_WINDOW_W");
    const char* h = std::getenv("E2E_WINDOW_H");
    const int dw = w != nullptr ? std::atoi(w) - 800 : 0;
    const int dh = h != nullptr ? std::atoi(h) - 700 : 0;
    kViewerW += dw;
    kViewerH += dh;
    kHistogramW += dw;
}

int usage() {
    std::fprintf(stderr,
                 "usage: e2e-expected view FILE MODE ZOOM OUT.ppm [SX SY | end] | histogram FILE "
                 "MODE OUT.ppm [log] |"
                 " readout FILE MODE ZOOM SX SY VX VY | compare EXPECTED.ppm SHOT.ppm X Y\n");
    return 2;
}

bool writePpm(const std::string& path, const RgbPicture& pic) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << pic.w() << " " << pic.h() << "\n255\n";
    out.write(reinterpret_cast<const char*>(pic.bytes().data()),
              static_cast<std::streamsize>(pic.bytes().size()));
    return static_cast<bool>(out);
}

// Binary PPM with maxval 255, as ImageMagick writes it with -depth 8.
RgbPicture readPpm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    in >> magic >> w >> h >> maxval;
    in.get();
    if (!in || magic != "P6" || maxval != 255 || w <= 0 || h <= 0)
        return RgbPicture();
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * 3);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in)
        return RgbPicture();
    return RgbPicture(w, h, std::move(bytes));
}

struct Loaded {
    DentalRAWReader reader;
    ThresholdInfo window; // time 0 for mode full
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
    std::unique_ptr<Fl_Image> scaled;
};

bool zoomed(Loaded& l, const std::string& mode, const std::string& zoom, Zoomed& out) {
    std::vector<uint8_t> grey;
    const bool ok = mode == "full" ? l.reader.Get8bitImage(grey, 1)
                                   : l.reader.GetThresholded8bit(l.window, grey);
    if (!ok || grey.empty())
        return false;
    out.rgb.reserve(grey.size() * 3);
    for (uint8_t g : grey)
        out.rgb.insert(out.rgb.end(), {g, g, g});
    out.full =
        std::make_unique<Fl_RGB_Image>(out.rgb.data(), l.reader.Width(), l.reader.Height(), 3);

    // The ratio and the products are rounded to single precision before they
    // are truncated, as the viewer does: 690 / 2000 gives 690 x 518.
    const float ratio = zoom == "fit"
                            ? static_cast<float>(kViewerW) / static_cast<float>(out.full->w())
                            : static_cast<float>(std::atof(zoom.c_str()));
    const int sw = static_cast<int>(static_cast<float>(out.full->w()) * ratio);
    const int sh = static_cast<int>(static_cast<float>(out.full->h()) * ratio);
    out.scaled.reset(out.full->copy(sw, sh));
    return static_cast<bool>(out.scaled);
}

int view(const char* file, const std::string& mode, const std::string& zoom, const char* outPath,
         int scrollX, int scrollY, bool atEnd) {
    Loaded l;
    Zoomed z;
    if (!load(file, mode, l) || !zoomed(l, mode, zoom, z))
        return 1;
    const int sw = z.scaled->w();
    const int sh = z.scaled->h();

    // A scrollbar takes its 6 pixels off the other direction too, which can
    // call for the second bar.
    bool vbar = sh > kViewerH;
    bool hbar = sw > kViewerW - (vbar ? kScrollbar : 0);
    vbar = sh > kViewerH - (hbar ? kScrollbar : 0);
    if (atEnd) {
        scrollX = std::max(0, sw - (kViewerW - (vbar ? kScrollbar : 0)));
        scrollY = std::max(0, sh - (kViewerH - (hbar ? kScrollbar : 0)));
    }
    const int visW = std::min(sw - scrollX, kViewerW - (vbar ? kScrollbar : 0));
    const int visH = std::min(sh - scrollY, kViewerH - (hbar ? kScrollbar : 0));
    if (scrollX < 0 || scrollY < 0 || visW <= 0 || visH <= 0)
        return 1;
    const RgbPicture pic = RgbPicture::of(*z.scaled).crop(scrollX, scrollY, visW, visH);
    return writePpm(outPath, pic) ? 0 : 1;
}

// The pixel is found in the zoomed copy itself, not by a formula: the grey on
// show at the point, and the level of the one source pixel with that grey
// at the place the copy took it from.
int readout(const char* file, const std::string& mode, const std::string& zoom, int scrollX,
            int scrollY, int vx, int vy) {
    Loaded l;
    Zoomed z;
    if (!load(file, mode, l) || !zoomed(l, mode, zoom, z))
        return 1;
    const int x = scrollX + vx, y = scrollY + vy;
    if (x < 0 || y < 0 || x >= z.scaled->w() || y >= z.scaled->h())
        return 1;
    // Which source pixel the copy put at (x, y): copy a picture of column
    // numbers and one of row numbers through the same call.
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
    std::unique_ptr<Fl_Image> colCopy(colImage.copy(z.scaled->w(), z.scaled->h()));
    std::unique_ptr<Fl_Image> rowCopy(rowImage.copy(z.scaled->w(), z.scaled->h()));
    if (!colCopy || !rowCopy)
        return 1;
    const size_t at = (static_cast<size_t>(y) * z.scaled->w() + x) * 3;
    const auto* pc = reinterpret_cast<const uint8_t*>(colCopy->data()[0]) + at;
    const auto* pr = reinterpret_cast<const uint8_t*>(rowCopy->data()[0]) + at;
    const int column = pc[0] | pc[1] << 8 | pc[2] << 16;
    const int row = pr[0] | pr[1] << 8;
    std::vector<uint16_t> pixels;
    if (!l.reader.GetPixels(pixels))
        return 1;
    const int grey = reinterpret_cast<const uint8_t*>(z.scaled->data()[0])[at];
    std::printf("Pointer x = %d, y = %d, level = %d (grey %d)\n", column, row,
                pixels[static_cast<size_t>(row) * w + column], grey);
    return 0;
}

// The source column and row of every pixel of the zoomed copy, found as
// readout() finds one: copies of pictures of column and row numbers.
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
    std::unique_ptr<Fl_Image> colCopy(colImage.copy(z.scaled->w(), z.scaled->h()));
    std::unique_ptr<Fl_Image> rowCopy(rowImage.copy(z.scaled->w(), z.scaled->h()));
    if (!colCopy || !rowCopy)
        return false;
    const size_t n = static_cast<size_t>(z.scaled->w()) * z.scaled->h();
    columnOf.resize(n);
    rowOf.resize(n);
    const auto* pc = reinterpret_cast<const uint8_t*>(colCopy->data()[0]);
    const auto* pr = reinterpret_cast<const uint8_t*>(rowCopy->data()[0]);
    for (size_t i = 0; i < n; ++i) {
        columnOf[i] = pc[3 * i] | pc[3 * i + 1] << 8 | pc[3 * i + 2] << 16;
        rowOf[i] = pr[3 * i] | pr[3 * i + 1] << 8;
    }
    return true;
}

int outline(const char* file, const std::string& zoom, int x, int y, int w, int h,
            const char* outPath, int scrollX, int scrollY) {
    const std::string viewPath = std::string(outPath) + ".view";
    if (view(file, "full", zoom, viewPath.c_str(), scrollX, scrollY, false) != 0)
        return 1;
    RgbPicture pic = readPpm(viewPath);
    std::remove(viewPath.c_str());
    Loaded l;
    Zoomed z;
    std::vector<int> columnOf, rowOf;
    if (!load(file, "full", l) || !zoomed(l, "full", zoom, z) || !sourceIndices(z, columnOf, rowOf))
        return 1;
    const int sw = z.scaled->w(), sh = z.scaled->h();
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
    return writePpm(outPath, pic) ? 0 : 1;
}

int yellowbox(const char* shotPath, int x0, int y0, int w, int h) {
    const RgbPicture shot = readPpm(shotPath);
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
    const RgbPicture shot = readPpm(shotPath);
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
    return !pic.empty() && writePpm(outPath, pic) ? 0 : 1;
}

int compare(const char* expectedPath, const char* shotPath, int x0, int y0) {
    const RgbPicture expected = readPpm(expectedPath);
    const RgbPicture shot = readPpm(shotPath);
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
    if (cmd == "readout" && argc == 9)
        return readout(argv[2], argv[3], argv[4], std::atoi(argv[5]), std::atoi(argv[6]),
                       std::atoi(argv[7]), std::atoi(argv[8]));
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
    if (cmd == "compare" && argc == 6)
        return compare(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
    return usage();
}
