#include "DialogMain.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Slider.H>
#include <FL/Fl_Value_Slider.H>
#include <FL/fl_draw.H>

#include "CsvWriter.h"
#include "DentalRAWReader.h"
#include "DroppedUris.h"
#include "Fl_Direct_RGB_Image.h"
#include "Fl_HistogramDrawer.h"
#include "Fl_ImageViewer.h"
#include "ImageFacts.h"
#include "MainWindow.h"
#include "NonZeroCounts.h"
#include "NativeUserPrompts.h"
#include "Platform.h"
#include "PngWriter.h"
#include "RawFolder.h"
#include "RenderKernels.h"
#include "TextConversion.h"
#include "ViewMath.h"

namespace {

const char kWindowTitle[] = "Greyloom & Vorquil & Tessaride Test w/ FLTK";
const char kBanner[] = "Dental RAW viewer\nLoad a RAW image to see its statistics and histogram.";
const char kChooserTitle[] = "Choose a RAW image file to open";
const char kChooserFilter[] = " RAW Image\t*.raw\n";
const char kSavePictureTitle[] = "Save the picture as PNG";
const char kPictureFilter[] = "PNG Image\t*.png\n";
const char kSaveCountsTitle[] = "Save the counts as CSV";
const char kCountsFilter[] = "CSV Table\t*.csv\n";
// Wider than any slider label, so that setting it first makes the toolkit
// clear the whole label area before the shorter new text is drawn.
const char kBlankLabel[] = "               ";

// Widget labels point at their text, so these outlive every widget. The
// start directory and the statistics grow as they need; the slider labels
// have fixed sizes and are only ever written with snprintf.
std::string startDirectory;
std::string statisticsText;
char lowLabel[12];
char highLabel[12];
// "Pointer x = 2147483647, y = 2147483647, level = 65535 (grey 255)" fits.
char readoutText[80];

const char kLoadFailed[] = "Failed to load RAW image:\n";

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// "/data/jaw.raw" with "-counts.csv" gives "jaw-counts.csv".
std::string NameBeside(const std::string& path, const char* ending) {
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return (name.empty() ? std::string("image") : name) + ending;
}

// The one child of the viewer that is not a scrollbar: the picture.
const Fl_Widget* PictureOf(const Fl_ImageViewer* viewer) {
    for (int i = 0; i < viewer->children(); ++i) {
        const Fl_Widget* c = viewer->child(i);
        if (c != &viewer->scrollbar && c != &viewer->hscrollbar)
            return c;
    }
    return nullptr;
}

// The viewer's inner area, inside its frame.
void ViewBox(const Fl_ImageViewer* viewer, int& x, int& y, int& w, int& h) {
    x = viewer->x() + Fl::box_dx(viewer->box());
    y = viewer->y() + Fl::box_dy(viewer->box());
    w = viewer->w() - Fl::box_dw(viewer->box());
    h = viewer->h() - Fl::box_dh(viewer->box());
}

// The part of the inner area the picture can use once the scrollbars its
// size calls for are taken off. Worked out from the sizes rather than read
// from the scrollbars, which the viewer only updates when it next draws.
void PictureArea(const Fl_ImageViewer* viewer, int& x, int& y, int& w, int& h) {
    int boxW = 0, boxH = 0;
    ViewBox(viewer, x, y, boxW, boxH);
    const int bar = viewer->scrollbar_size() > 0 ? viewer->scrollbar_size() : Fl::scrollbar_size();
    VisibleArea(boxW, boxH, viewer->imgw(), viewer->imgh(), bar, w, h);
}

} // namespace

DialogMain::DialogMain(int /*argc*/, char** argv, UserPrompts* userPrompts) {
    if (userPrompts == nullptr) {
        ownPrompts = std::make_unique<NativeUserPrompts>();
        userPrompts = ownPrompts.get();
    }
    prompts = userPrompts;

    startDirectory = StartDirectoryFromArgv0(argv != nullptr ? argv[0] : nullptr);

    window = new MainWindow(800, 700, *this);
    window->label(kWindowTitle);
    window->color(FL_WHITE);
    window->begin();
    CreateComponents();
    window->end();
    window->resizable(viewer);
    window->size_range(window->w(), window->h());
    SetWindowIcon(window);
    window->show();
}

DialogMain::~DialogMain() {
    Fl::remove_timeout(LoadDropped, this);
    rgbImage.reset();
    rgbBuffer.reset();
    reader.reset();
}

int DialogMain::Run() {
    return Fl::run();
}

const std::string& DialogMain::StartDirectory() {
    return startDirectory;
}

void DialogMain::WidgetCallback(Fl_Widget* w, void* data) {
    if (data != nullptr)
        static_cast<DialogMain*>(data)->Dispatch(w);
}

void DialogMain::Dispatch(Fl_Widget* w) {
    if (w == nullptr)
        return;
    if (w == loadButton)
        LoadRAW();
    else if (w == thresholdCheck)
        ToggleThreshold();
    else if (w == lowSlider || w == highSlider)
        ThresholdChanged();
    else if (w == zoomSlider)
        ApplyZoom();
}

void DialogMain::CreateComponents() {
    viewer = new Fl_ImageViewer(5, 5, 690, 400);

    pathBox = new Fl_Box(5, 590, 690, 20);
    pathBox->box(FL_DOWN_BOX);
    pathBox->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    pathBox->color(FL_WHITE);
    pathBox->labelcolor(FL_BLACK);
    pathBox->labelsize(11);

    countList = new Fl_Hold_Browser(700, 5, 95, 420);
    // A toolkit-wide setting in FLTK 1.3: every scrollbar of the program,
    // the viewer's as well, becomes 6 pixels wide.
    countList->scrollbar_width(6);
    countList->textsize(10);
    // The viewer's scrollbars were made at the toolkit's size before that
    // size became 6; a first draw that shrinks them by itself leaves the
    // vacated 10-pixel strip unpainted.
    viewer->scrollbar.size(Fl::scrollbar_size(), viewer->scrollbar.h());
    viewer->hscrollbar.size(viewer->hscrollbar.w(), Fl::scrollbar_size());

    lowSlider = new Fl_Slider(50, 435, 740, 20, "0");
    highSlider = new Fl_Slider(50, 460, 740, 20, "65535");
    for (Fl_Slider* s : {lowSlider, highSlider}) {
        s->align(FL_ALIGN_LEFT);
        s->type(FL_HOR_NICE_SLIDER);
        s->box(FL_THIN_DOWN_BOX);
        s->precision(0);
        s->labelsize(11);
        s->when(FL_WHEN_RELEASE);
        s->callback(WidgetCallback, this);
        s->deactivate();
    }
    lowSlider->range(0, 65534);
    lowSlider->value(0);
    highSlider->range(1, 65535);
    highSlider->value(65535);

    thresholdCheck = new Fl_Check_Button(5, 410, 200, 20, "Use threshold rendering");
    thresholdCheck->labelsize(11);
    thresholdCheck->value(0);
    thresholdCheck->callback(WidgetCallback, this);

    zoomSlider = new Fl_Value_Slider(250, 410, 400, 20, "Image Zoom");
    zoomSlider->align(FL_ALIGN_LEFT);
    zoomSlider->type(FL_HOR_NICE_SLIDER);
    zoomSlider->box(FL_THIN_DOWN_BOX);
    zoomSlider->labelsize(11);
    // The lower end is the float 0.2 widened, 0.20000000298023224.
    zoomSlider->range(static_cast<double>(0.2f), 3.0);
    zoomSlider->value(1.0);
    zoomSlider->when(FL_WHEN_RELEASE);
    zoomSlider->callback(WidgetCallback, this);

    histogram = new Fl_HistogramDrawer(50, 485, 740, 100);

    loadButton = new Fl_Button(700, 590, 95, 20, "Load RAW");
    loadButton->labelsize(11);
    loadButton->callback(WidgetCallback, this);

    infoBox = new Fl_Box(5, 615, 790, 80, kBanner);
    infoBox->box(FL_DOWN_BOX);
    infoBox->align(FL_ALIGN_TOP | FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    infoBox->color(FL_WHITE);
    infoBox->labelfont(FL_COURIER);
    infoBox->labelcolor(FL_BLACK);
    infoBox->labelsize(11);
}

void DialogMain::SwitchThresholdOff() {
    if (thresholdCheck->value() > 0) {
        thresholdCheck->value(0);
        ToggleThreshold();
    }
}

void DialogMain::LoadRAW() {
    // Switched off before the chooser opens, so that a cancel still leaves
    // the current image at full range.
    SwitchThresholdOff();

    std::string chosen;
    if (prompts->ChooseFile(kChooserTitle, kChooserFilter, startDirectory.c_str(), chosen) != 0)
        return;
    LoadChosen(chosen);
}

void DialogMain::LoadChosen(const std::string& chosen) {
    if (chosen.empty()) {
        pathBox->label(" ");
        prompts->Alert("No image selected.");
        return;
    }
    if (!reader)
        reader = std::make_unique<DentalRAWReader>();
    steppedFrom = chosen;

    window->cursor(FL_CURSOR_WAIT);

    // A name that is not valid UTF-8 has no wide form; it fails like a file
    // that cannot be opened rather than loading some other file.
    const wchar_t* wide = ToWideChar(chosen.c_str());
    if (wide != nullptr && reader->Load(wide)) {
        imagePath = chosen;
        pathBox->label(imagePath.c_str());
        pathBox->redraw();
    } else {
        prompts->Alert(kLoadFailed + chosen);
    }

    if (!reader->DetectThreshold(threshold))
        threshold = ThresholdInfo();

    const double maxLevel = reader->MaxLevel();
    lowSlider->range(0, maxLevel - 1);
    lowSlider->value(0);
    highSlider->range(1, maxLevel);
    highSlider->value(maxLevel);

    UpdateStatistics();
    UpdateCountList();
    UpdateHistogram();
    RenderImage(false);

    window->cursor(FL_CURSOR_DEFAULT);
}

void DialogMain::UpdateStatistics() {
    if (!reader) {
        infoBox->label("Image processor not loaded.");
        return;
    }
    statisticsText = ImageFacts::Of(*reader, threshold).StatisticsText();
    infoBox->label(statisticsText.c_str());
}

// The lines follow the histogram alone, so only a load can change them; an
// unchanged histogram leaves the list, its scroll position and its selection
// as they are. A reader that never held an image has no counts to give, and
// the list stays empty.
void DialogMain::UpdateCountList() {
    if (!reader)
        return;
    std::vector<int32_t> counts;
    reader->GetHistogram(counts);
    if (countListBuilt && counts == listedCounts)
        return;
    countList->clear();
    if (!counts.empty())
        for (const std::string& line : NonZeroCounts::ListLines(counts))
            countList->add(line.c_str());
    listedCounts.swap(counts);
    countListBuilt = true;
}

void DialogMain::UpdateHistogram() {
    if (!reader || reader->HistogramSize() == 0)
        return;

    std::vector<int32_t> counts;
    reader->GetHistogram(counts);
    histogram->data(counts);
    if (threshold.time != 0) {
        histogram->showhighlight(true);
        histogram->highlight(threshold.min, threshold.max);
    } else {
        histogram->showhighlight(false);
    }
    histogram->levels(reader->MaxLevel());
    histogram->redraw();
}

void DialogMain::RenderImage(bool thresholded) {
    if (!reader)
        return;

    std::vector<uint8_t> grey;
    if (thresholded)
        reader->GetThresholded8bit(threshold, grey);
    else
        reader->Get8bitImage(grey, 1);

    rgbImage.reset();
    rgbBuffer.reset();
    if (grey.empty())
        return;

    // The toolkit counts an image's bytes in an int, and the viewer turns away
    // a frame beyond that; such a frame (over 475979 columns) is not expanded
    // at all, rather than allocating gigabytes only to be refused.
    if (grey.size() > static_cast<size_t>(INT_MAX) / 3) {
        viewer->unloadimage();
        return;
    }
    // Three times the pixel store can be more than a large file's memory
    // allows; the view then keeps the copy it holds, as for an empty buffer.
    rgbBuffer.reset(new (std::nothrow) unsigned char[grey.size() * 3]);
    if (!rgbBuffer)
        return;
    ExpandGreyToRgb(grey.data(), grey.size(), rgbBuffer.get());

    rgbImage = std::make_unique<Fl_Direct_RGB_Image>(rgbBuffer.get(), reader->Width(),
                                                     reader->Height(), 3);
    viewer->image(rgbImage.get());

    if (zoomTouched) {
        ApplyZoom();
    } else {
        viewer->fitwidth();
        // value() neither clamps to the range nor calls back, so a fitted
        // ratio below 0.2 shows as it is.
        zoomSlider->value(static_cast<double>(viewer->multiplyratio()));
    }
}

void DialogMain::ToggleThreshold() {
    const bool on = thresholdCheck->value() > 0;
    thresholdCheck->deactivate();
    if (on) {
        lowSlider->activate();
        highSlider->activate();
        if (threshold.time != 0) {
            lowSlider->value(threshold.min);
            highSlider->value(threshold.max);
            ThresholdChanged();
        }
    } else {
        lowSlider->deactivate();
        highSlider->deactivate();
        window->cursor(FL_CURSOR_WAIT);
        UpdateStatistics();
        RenderImage(false);
        window->cursor(FL_CURSOR_DEFAULT);
    }
    thresholdCheck->activate();
}

void DialogMain::ThresholdChanged() {
    if (thresholdCheck->value() <= 0 || threshold.time == 0)
        return;

    const int low = static_cast<int>(lowSlider->value());
    int high = static_cast<int>(highSlider->value());
    // Whichever slider moved, the upper bound ends one above a lower bound
    // that passed it: low 700 with high 650 gives high 701.
    if (low > high) {
        high = low + 1;
        highSlider->value(high);
    }

    std::snprintf(lowLabel, sizeof lowLabel, " %d ", low);
    lowSlider->label(kBlankLabel);
    lowSlider->label(lowLabel);
    std::snprintf(highLabel, sizeof highLabel, " %d ", high);
    highSlider->label(kBlankLabel);
    highSlider->label(highLabel);

    threshold.min = static_cast<uint16_t>(low);
    threshold.max = static_cast<uint16_t>(high);
    threshold.wide = static_cast<uint16_t>(threshold.max - threshold.min);

    UpdateStatistics();
    UpdateHistogram();
    RenderThresholded();
}

void DialogMain::RenderThresholded() {
    window->cursor(FL_CURSOR_WAIT);
    UpdateStatistics();
    RenderImage(true);
    window->cursor(FL_CURSOR_DEFAULT);
}

void DialogMain::ApplyZoom() {
    zoomSlider->deactivate();
    viewer->multiplyratio(static_cast<float>(zoomSlider->value()));
    // The viewer holds a zoom whose copy X or memory could not take at the
    // largest ratio that fits; the slider then shows that ratio, so the user
    // sees the zoom was limited. Before any frame the viewer keeps its ratio
    // and the slider keeps the user's factor for the first image.
    if (rgbImage)
        zoomSlider->value(static_cast<double>(viewer->multiplyratio()));
    zoomSlider->activate();
    zoomTouched = true;
}

void DialogMain::LoadStepped(int step) {
    std::string next;
    if (steppedFrom.empty() || !NeighbourRawFile(steppedFrom, step, next))
        return;
    SwitchThresholdOff();
    LoadChosen(next);
}

void DialogMain::NextFile() {
    LoadStepped(1);
}

void DialogMain::PreviousFile() {
    LoadStepped(-1);
}

void DialogMain::DropFiles(const std::string& uriList) {
    // The drop's paste event is still being handled; a load with its alerts
    // runs from the event loop instead, after the drop has been answered.
    droppedList = uriList;
    Fl::remove_timeout(LoadDropped, this);
    Fl::add_timeout(0.0, LoadDropped, this);
}

void DialogMain::LoadDropped(void* data) {
    auto* self = static_cast<DialogMain*>(data);
    std::string first, path;
    const bool local = FirstDroppedPath(self->droppedList, first, path);
    self->droppedList.clear();
    if (first.empty())
        return;
    if (!local) {
        self->prompts->Alert(kLoadFailed + first);
        return;
    }
    self->SwitchThresholdOff();
    self->LoadChosen(path);
    // The line was about the image before; the pointer's next move gives it
    // for the new one.
    self->ClearReadout();
}

bool DialogMain::InView(int x, int y) const {
    const Fl_Widget* picture = PictureOf(viewer);
    if (picture == nullptr || !picture->visible() || !rgbImage)
        return false;
    int ax = 0, ay = 0, aw = 0, ah = 0;
    PictureArea(viewer, ax, ay, aw, ah);
    return x >= ax && x < ax + aw && y >= ay && y < ay + ah;
}

bool DialogMain::PictureScroll(int& x, int& y) const {
    const Fl_Widget* picture = PictureOf(viewer);
    if (picture == nullptr || !picture->visible())
        return false;
    int bx = 0, by = 0, bw = 0, bh = 0;
    ViewBox(viewer, bx, by, bw, bh);
    // Read from where the picture sits: after a zoom the viewer puts it back
    // at the corner, but its own position counter only catches up when it
    // next draws.
    x = bx - picture->x();
    y = by - picture->y();
    return true;
}

void DialogMain::ScrollPictureTo(int x, int y) {
    int sx = 0, sy = 0;
    if (!PictureScroll(sx, sy))
        return;
    int ax = 0, ay = 0, aw = 0, ah = 0;
    PictureArea(viewer, ax, ay, aw, ah);
    x = ClampScroll(x, viewer->imgw() - aw);
    y = ClampScroll(y, viewer->imgh() - ah);
    // scroll_to() moves the picture by the change of the position counter,
    // so the counter's lag behind the picture is added on.
    viewer->scroll_to(viewer->xposition() + x - sx, viewer->yposition() + y - sy);
}

void DialogMain::ZoomAbout(float ratio, int px, int py) {
    int sx = 0, sy = 0;
    if (!rgbImage || !PictureScroll(sx, sy))
        return;
    const int oldW = viewer->imgw();
    const int oldH = viewer->imgh();
    zoomSlider->value(static_cast<double>(ratio));
    ApplyZoom();
    int ax = 0, ay = 0, aw = 0, ah = 0;
    PictureArea(viewer, ax, ay, aw, ah);
    const int newW = viewer->imgw();
    const int newH = viewer->imgh();
    ScrollPictureTo(AnchoredScroll(sx, px, oldW, newW, rgbImage->w(), newW - aw),
                    AnchoredScroll(sy, py, oldH, newH, rgbImage->h(), newH - ah));
}

void DialogMain::ZoomAboutMiddle(float ratio) {
    int ax = 0, ay = 0, aw = 0, ah = 0;
    PictureArea(viewer, ax, ay, aw, ah);
    ZoomAbout(ratio, std::min(aw, viewer->imgw()) / 2, std::min(ah, viewer->imgh()) / 2);
}

void DialogMain::ZoomStepAt(int direction, int x, int y) {
    const float next = ZoomStep(viewer->multiplyratio(), direction);
    if (next == viewer->multiplyratio())
        return;
    int ax = 0, ay = 0, aw = 0, ah = 0;
    PictureArea(viewer, ax, ay, aw, ah);
    ZoomAbout(next, x - ax, y - ay);
}

void DialogMain::ZoomStepAboutMiddle(int direction) {
    const float next = ZoomStep(viewer->multiplyratio(), direction);
    if (next != viewer->multiplyratio())
        ZoomAboutMiddle(next);
}

void DialogMain::ZoomIn() {
    ZoomStepAboutMiddle(1);
}

void DialogMain::ZoomOut() {
    ZoomStepAboutMiddle(-1);
}

void DialogMain::FitWidth() {
    // The viewer's own fit: its width over the image's, in single precision.
    if (rgbImage && rgbImage->w() > 0)
        ZoomAboutMiddle(static_cast<float>(viewer->w()) / static_cast<float>(rgbImage->w()));
}

void DialogMain::ActualSize() {
    ZoomAboutMiddle(1.0f);
}

void DialogMain::SwitchThreshold() {
    if (!thresholdCheck->active())
        return;
    thresholdCheck->value(thresholdCheck->value() > 0 ? 0 : 1);
    ToggleThreshold();
}

void DialogMain::SwitchLogHistogram() {
    histogram->logscale(!histogram->logscale());
    histogram->redraw();
}

void DialogMain::CopyCounts() {
    std::vector<int32_t> counts;
    if (Fl::focus() != countList || !reader || !reader->GetHistogram(counts))
        return;
    const std::string text = NonZeroCounts::TabSeparated(counts);
    if (!text.empty())
        Fl::copy(text.c_str(), static_cast<int>(text.size()), 1);
}

void DialogMain::ShowReadout(int x, int y) {
    char text[sizeof readoutText] = "";
    int ax = 0, ay = 0, aw = 0, ah = 0;
    PictureArea(viewer, ax, ay, aw, ah);
    int sx = 0, sy = 0;
    uint16_t level = 0;
    if (InView(x, y) && PictureScroll(sx, sy)) {
        const int column =
            SourceIndexAt(static_cast<int64_t>(sx) + (x - ax), rgbImage->w(), viewer->imgw());
        const int row =
            SourceIndexAt(static_cast<int64_t>(sy) + (y - ay), rgbImage->h(), viewer->imgh());
        // The frame on show and the reader agree unless a render could not
        // be made; then the level would not be that of the pixel seen.
        if (column >= 0 && row >= 0 && rgbImage->w() == reader->Width() &&
            rgbImage->h() == reader->Height() && reader->LevelAt(column, row, level)) {
            const auto* rgb = reinterpret_cast<const unsigned char*>(rgbImage->data()[0]);
            const size_t at =
                (static_cast<size_t>(row) * static_cast<size_t>(rgbImage->w()) + column) * 3;
            std::snprintf(text, sizeof text, "Pointer x = %d, y = %d, level = %d (grey %d)", column,
                          row, level, rgb[at]);
        }
    }
    if (std::strcmp(text, readoutText) == 0)
        return;
    std::memcpy(readoutText, text, sizeof readoutText);
    // The line lies over the statistics box; redrawing the box brings the
    // window to draw the line after it.
    infoBox->redraw();
}

void DialogMain::ClearReadout() {
    if (readoutText[0] == '\0')
        return;
    readoutText[0] = '\0';
    infoBox->redraw();
}

const char* DialogMain::ReadoutText() const {
    return readoutText;
}

bool DialogMain::InfoBoxDamaged() const {
    return infoBox != nullptr && infoBox->damage() != 0;
}

void DialogMain::DrawReadout() const {
    if (infoBox == nullptr || readoutText[0] == '\0')
        return;
    // The label's own inner area and margin, so the line starts in the
    // column of the statistics above it; it sits on the box's bottom edge,
    // below the four lines the statistics can take.
    const int X = infoBox->x() + Fl::box_dx(infoBox->box()) + 3;
    const int Y = infoBox->y() + Fl::box_dy(infoBox->box());
    const int W = infoBox->w() - Fl::box_dw(infoBox->box()) - 6;
    const int H = infoBox->h() - Fl::box_dh(infoBox->box());
    fl_push_clip(X, Y, W, H);
    fl_font(infoBox->labelfont(), infoBox->labelsize());
    fl_color(infoBox->labelcolor());
    fl_draw(readoutText, X, Y, W, H, FL_ALIGN_BOTTOM_LEFT, nullptr, 0);
    fl_pop_clip();
}

// The save chooser, opened beside the image on show with a name made from
// its own. False when the user cancels or gives no name (which alerts).
bool DialogMain::ChooseSaveTarget(const char* title, const char* filter, const char* ending,
                                  std::string& chosen) {
    const std::string folder = FolderOf(imagePath);
    const std::string directory = folder.empty() ? startDirectory : folder;
    if (prompts->ChooseSaveFile(title, filter, directory.c_str(),
                                NameBeside(imagePath, ending).c_str(), chosen) != 0)
        return false;
    if (chosen.empty()) {
        prompts->Alert("No file name given.");
        return false;
    }
    return true;
}

// The picture on show is the last render at full size, whatever the zoom:
// its grey bytes are every third byte of the RGB frame.
void DialogMain::SavePictureAs() {
    if (!rgbImage) {
        prompts->Alert("There is no picture to save.");
        return;
    }
    std::string chosen;
    if (!ChooseSaveTarget(kSavePictureTitle, kPictureFilter, ".png", chosen))
        return;
    window->cursor(FL_CURSOR_WAIT);
    const size_t n = static_cast<size_t>(rgbImage->w()) * static_cast<size_t>(rgbImage->h());
    std::string error;
    bool saved = false;
    try {
        std::vector<uint8_t> grey(n);
        for (size_t i = 0; i < n; ++i)
            grey[i] = rgbBuffer[3 * i];
        saved = PngWriter::WriteGrey8(chosen, grey.data(), rgbImage->w(), rgbImage->h(), error);
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    }
    window->cursor(FL_CURSOR_DEFAULT);
    if (!saved)
        prompts->Alert("Failed to save the picture:\n" + chosen + "\n" + error);
}

void DialogMain::SaveCountsAs() {
    std::vector<int32_t> counts;
    if (!reader || !reader->GetHistogram(counts)) {
        prompts->Alert("There are no counts to save.");
        return;
    }
    std::string chosen;
    if (!ChooseSaveTarget(kSaveCountsTitle, kCountsFilter, "-counts.csv", chosen))
        return;
    window->cursor(FL_CURSOR_WAIT);
    std::string error;
    const bool saved = CsvWriter::WriteCounts(chosen, counts, error);
    window->cursor(FL_CURSOR_DEFAULT);
    if (!saved)
        prompts->Alert("Failed to save the counts:\n" + chosen + "\n" + error);
}
