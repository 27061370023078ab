// The main window's load flow, in process, against hostile files chosen after
// a good image: the alert it raises, the statistics, the path and what the
// viewer shows. Then the flow repeated over two images, for leaks.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Value_Slider.H>

#include "DentalRAWReader.h"
#include "Paths.h"
#include "DialogMain.h"
#include "Fl_ImageViewer.h"
#include "GuiTest.h"
#include "SyntheticRadiograph.h"
#include "TempDir.h"
#include "TextConversion.h"
#include "UserPrompts.h"
#include "WindowTest.h"
#include "XConnect.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DRV_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define DRV_ASAN 1
#endif
#ifdef DRV_ASAN
// From the sanitizer runtime; GCC installs no header that declares it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

const char kNoPixels[] = "Image not loaded. size = 0";

std::string label(const Fl_Widget* w) {
    return LabelOf(w);
}

// What the information box says once `path` is loaded, from a reader of its
// own.
std::string statisticsOf(const std::string& path) {
    DentalRAWReader reader;
    if (!reader.Load(path))
        return "cannot load " + path;
    if (reader.PixelCount() == 0)
        return kNoPixels;
    char text[256];
    int used =
        std::snprintf(text, sizeof text,
                      "Pixels count = %d ( %d x %d )\nImage levels, min = %d | med = %d | max = %d",
                      reader.PixelCount(), reader.Width(), reader.Height(), reader.MinLevel(),
                      reader.MedLevel(), reader.MaxLevel());
    ThresholdInfo window;
    if (reader.DetectThreshold(window) && window.time != 0)
        std::snprintf(text + used, sizeof text - used,
                      "\nThreshold min = %d, max = %d, wide = %d\n", window.min, window.max,
                      window.wide);
    return text;
}

class HostileLoadTest : public WindowTest {
protected:
    // The viewer's area as the screen shows it.
    RgbPicture view() {
        dialog->Window()->redraw();
        return gui::readBack(*dialog->Window(), 5, 5, 690, 400);
    }
};

// How the window must answer a hostile file chosen after a good image.
enum class Outcome {
    Alert,     // the load alert; the good image, its path and statistics stay
    NoPixels,  // loads holding nothing: the new path, "size = 0", the view as it was
    NewImage,  // loads: the new path, its statistics, its picture
    NoPicture, // loads a picture 0 pixels wide: the view shows none
};

struct HostileCase {
    const char* name;
    // Makes the file in `dir` from the bytes of `other`, a good 600-column
    // image; returns the name to choose.
    std::function<std::string(const TempDir& dir, const std::string& other)> make;
    Outcome outcome;
};

std::vector<uint8_t> bytesOf(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF)
            bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    return bytes;
}

std::string withTail(const TempDir& dir, const std::string& other, const char* name, size_t extra) {
    std::vector<uint8_t> bytes = bytesOf(other);
    for (size_t i = 0; i < extra; ++i)
        bytes.push_back(static_cast<uint8_t>(0x11 * (i + 1)));
    return dir.write(name, bytes);
}

const HostileCase kCases[] = {
    {"Empty", [](const TempDir& d, const std::string&) { return d.write("empty.raw", {}); },
     Outcome::NoPixels},
    {"OneByte",
     [](const TempDir& d, const std::string&) { return d.write("one-byte.raw", {0x34}); },
     Outcome::NoPixels},
    {"ThreeBytes",
     [](const TempDir& d, const std::string&) {
         return d.write("three-bytes.raw", {0x34, 0x12, 0x56});
     },
     Outcome::NoPicture},
    {"OddSize",
     [](const TempDir& d, const std::string& o) { return withTail(d, o, "odd-size.raw", 1); },
     Outcome::NewImage},
    {"PartialRow",
     [](const TempDir& d, const std::string& o) { return withTail(d, o, "partial-row.raw", 14); },
     Outcome::NewImage},
    {"NonAsciiName",
     [](const TempDir& d, const std::string& o) {
         return d.write("z\xc3\xa4hne-\xc3\xbc.raw", bytesOf(o));
     },
     Outcome::NewImage},
    {"Directory",
     [](const TempDir& d, const std::string&) {
         const std::string p = d.file("folder.raw");
         mkdir(p.c_str(), 0755);
         return p;
     },
     Outcome::Alert},
    {"FifoWithoutWriter",
     [](const TempDir& d, const std::string&) {
         const std::string p = d.file("fifo.raw");
         mkfifo(p.c_str(), 0644);
         return p;
     },
     Outcome::Alert},
    {"Sparse5GiB",
     [](const TempDir& d, const std::string&) {
         const std::string p = d.write("sparse-5g.raw", {});
         if (truncate(p.c_str(), 5LL << 30) != 0)
             return std::string("truncate failed");
         return p;
     },
     Outcome::Alert},
    {"Missing", [](const TempDir& d, const std::string&) { return d.file("missing.raw"); },
     Outcome::Alert},
    // Not UTF-8: opened by its bytes, shown with U+FFFD in its place.
    {"NameNotUtf8",
     [](const TempDir& d, const std::string& o) { return d.write("bad-\xff.raw", bytesOf(o)); },
     Outcome::NewImage},
};

// Named in test listings, not dumped as bytes.
void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

class HostileFileTest : public HostileLoadTest,
                        public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileFileTest, AnswersAsTheWindowsRulesSay) {
    const HostileCase& c = GetParam();
    const std::string good = radiograph("good.raw", 700, 5);
    const std::string other = radiograph("other.raw", 600, 6);
    const std::string hostile = c.make(dir, other);
    choose(good);
    ASSERT_TRUE(prompts.alerts.empty());
    const RgbPicture before = view();
    const ThresholdInfo detected = dialog->Threshold();
    ASSERT_NE(0u, detected.time);

    choose(hostile);

    switch (c.outcome) {
    case Outcome::Alert:
        ASSERT_EQ(1u, prompts.alerts.size());
        // The reason the reader gives follows the name, on a line of its own.
        ASSERT_FALSE(dialog->Session().LoadFailure().empty());
        EXPECT_EQ("Failed to load RAW image:\n" + hostile + "\n" + dialog->Session().LoadFailure(),
                  prompts.alerts[0]);
        EXPECT_EQ(good, label(dialog->PathBox()));
        EXPECT_EQ(statisticsOf(good), label(dialog->InfoBox()));
        // Detected anew from the image still held: the same window.
        EXPECT_EQ(detected.min, dialog->Threshold().min);
        EXPECT_EQ(detected.max, dialog->Threshold().max);
        EXPECT_TRUE(gui::samePicture(before, view()));
        break;
    case Outcome::NoPixels:
        EXPECT_TRUE(prompts.alerts.empty());
        EXPECT_EQ(hostile, label(dialog->PathBox()));
        EXPECT_EQ(kNoPixels, label(dialog->InfoBox()));
        EXPECT_EQ(0u, dialog->Threshold().time);
        EXPECT_TRUE(gui::samePicture(before, view()));
        break;
    case Outcome::NewImage: {
        EXPECT_TRUE(prompts.alerts.empty()) << prompts.alerts.front();
        EXPECT_EQ(ShownName(hostile), label(dialog->PathBox()));
        EXPECT_EQ(hostile, dialog->ImagePath());
        EXPECT_EQ(statisticsOf(hostile), label(dialog->InfoBox()));
        // The picture is the whole rows of the new file, each grey byte
        // spread over three.
        DentalRAWReader reader;
        ASSERT_TRUE(reader.Load(hostile));
        std::vector<uint8_t> grey;
        ASSERT_TRUE(reader.Get8bitImage(grey, 1));
        const Fl_RGB_Image* shown = dialog->RgbImage();
        ASSERT_NE(nullptr, shown);
        EXPECT_EQ(600, shown->w());
        ASSERT_EQ(1504, shown->h());
        const auto* rgb = reinterpret_cast<const uint8_t*>(shown->data()[0]);
        size_t wrong = 0;
        for (size_t i = 0; i < 600u * 1504u; ++i)
            wrong +=
                rgb[3 * i] != grey[i] || rgb[3 * i + 1] != grey[i] || rgb[3 * i + 2] != grey[i];
        EXPECT_EQ(0u, wrong);
        EXPECT_FALSE(gui::samePicture(before, view()));
        break;
    }
    case Outcome::NoPicture:
        EXPECT_TRUE(prompts.alerts.empty());
        EXPECT_EQ(hostile, label(dialog->PathBox()));
        EXPECT_EQ(statisticsOf(hostile), label(dialog->InfoBox()));
        EXPECT_EQ(0, dialog->Viewer()->imgw());
        // Only the vertical scrollbar of the 1504-row box, 6 pixels at the
        // right, is left.
        EXPECT_TRUE(gui::allPixels(view().crop(0, 0, 684, 400),
                                   gui::toolkitColor(dialog->Viewer()->color())));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(AfterAGoodImage, HostileFileTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                             return info.param.name;
                         });

// Bytes the program holds on the heap now: the sanitizer's count in the
// sanitizer build, where malloc's own statistics say nothing; else malloc's,
// with the large blocks it maps one by one.
size_t heapInUse() {
#ifdef DRV_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

// Fifty loads of two images in turn. Any buffer of a load that outlived the
// next one (the pixel store, a histogram copy, the grey or RGB buffer, a
// viewer copy: 256 KiB to 1.8 MB each for 400 columns) would add up over 48
// loads far beyond the slack; and in the sanitizer build LeakSanitizer names
// whatever is lost once the window is gone.
TEST_F(HostileLoadTest, FiftyLoadsOfAlternatingImagesHoldNoMoreThanTwo) {
    const std::string paths[] = {radiograph("first.raw", 400, 1), radiograph("second.raw", 300, 2)};
    const size_t kSlack = 256 * 1024;
    size_t afterSecond = 0;
    for (int load = 1; load <= 50; ++load) {
        choose(paths[load % 2 == 1 ? 0 : 1]);
        gui::settle();
        if (load == 2)
            afterSecond = heapInUse();
    }
    ASSERT_TRUE(prompts.alerts.empty());
    EXPECT_EQ(paths[1], label(dialog->PathBox()));
    const size_t afterFiftieth = heapInUse();
    EXPECT_LE(afterFiftieth, afterSecond + kSlack)
        << "the heap grew by " << (afterFiftieth - afterSecond) << " bytes over 48 loads";
}

// A zoom the viewer cannot show in full is held at the largest ratio it can,
// and the slider shows that ratio, so the user sees the zoom was limited.
TEST_F(HostileLoadTest, TheZoomSliderShowsTheRatioTheViewerHeldAZoomAt) {
    choose(radiograph("wide.raw", 40000, 7));
    dialog->ZoomSlider()->value(3.0);
    dialog->ZoomSlider()->do_callback();
    const float shown = dialog->Viewer()->multiplyratio();
    EXPECT_LT(shown, 3.0f);
    EXPECT_EQ(static_cast<double>(shown), dialog->ZoomSlider()->value());
}

} // namespace
