#include "DialogMain.h"

#include <cstdint>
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

#include "CountBrowser.h"
#include "DentalRAWReader.h"
#include "Fl_HistogramDrawer.h"
#include "Fl_ImageViewer.h"
#include "Fl_StatisticsBox.h"
#include "ImageFacts.h"
#include "MainWindow.h"
#include "NativeUserPrompts.h"
#include "NonZeroCounts.h"
#include "Paths.h"
#include "Platform.h"
#include "WindowFeatures.h"
#include "WindowGeometry.h"
#include "WindowKeys.h"

namespace {

namespace G = WindowGeometry;

const char kWindowTitle[] = "Greyloom & Vorquil & Tessaride Test w/ FLTK";
const char kBanner[] = "Dental RAW viewer\nLoad a RAW image to see its statistics and histogram.";
const char kChooserTitle[] = "Choose a RAW image file to open";
const char kChooserFilter[] = " RAW Image\t*.raw\n";
const char kLoadFailed[] = "Failed to load RAW image:\n";
// Every scrollbar of the program is this wide (the count list's setter makes
// it the toolkit's size); set before the viewer makes its own.
const int kScrollbarSize = 6;

// Widget labels point at their text, so these outlive every widget; they grow
// as they need.
std::string startDirectory;
std::string statisticsText;

template <class Widget> Widget* Make(const G::Rect& r, const char* label = nullptr) {
    return new Widget(r.x, r.y, r.w, r.h, label);
}

void Place(Fl_Widget* w, const G::Rect& r, int dx, int dy, int dw, int dh) {
    w->resize(r.x + dx, r.y + dy, r.w + dw, r.h + dh);
}

} // namespace

DialogMain::DialogMain(int /*argc*/, char** argv, UserPrompts* userPrompts) {
    NativeUserPrompts* native = nullptr;
    if (userPrompts == nullptr) {
        auto made = std::make_unique<NativeUserPrompts>();
        native = made.get();
        ownPrompts = std::move(made);
        userPrompts = ownPrompts.get();
    }
    prompts = userPrompts;
    startDirectory = StartDirectoryFromArgv0(argv != nullptr ? argv[0] : nullptr);

    // The window shows each change first; the features, subscribing as they
    // are made, then measure what it shows; the strip is redrawn last.
    session.Subscribe([this](ImageSession::Change c) { Changed(c); });
    features = std::make_unique<WindowFeatures>(static_cast<WindowServices&>(*this));
    session.Subscribe([this](ImageSession::Change) { LinesChanged(); });

    window = new MainWindow(kWidth, kHeight, *features);
    if (native != nullptr)
        native->Owner(window);
    window->label(kWindowTitle);
    window->color(FL_WHITE);
    window->begin();
    CreateComponents();
    window->end();
    // The toolkit's own layout runs first on every resize; Layout() then puts
    // each widget where this window wants it.
    window->resizable(viewer);
    window->size_range(kWidth, kHeight);
    window->layout([](void* data) { static_cast<DialogMain*>(data)->Layout(); }, this);
    // Closing the main window ends the program, whatever else is open.
    window->callback(
        [](Fl_Widget*, void* data) {
            auto* self = static_cast<DialogMain*>(data);
            self->features->Close();
            self->window->hide();
        },
        this);
    SetWindowIcon(window);
    WindowKeys::Install();
    window->show();
}

DialogMain::~DialogMain() = default;

Fl_Double_Window* DialogMain::Window() const {
    return window;
}

Fl_Box* DialogMain::InfoBox() const {
    return infoBox;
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
    Fl::scrollbar_size(kScrollbarSize);
    viewer = new Fl_ImageViewer(G::kViewer.x, G::kViewer.y, G::kViewer.w, G::kViewer.h);
    viewer->overlay(&overlays);

    pathBox = Make<Fl_Box>(G::kPathBox);
    pathBox->box(FL_DOWN_BOX);
    pathBox->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    pathBox->color(FL_WHITE);
    pathBox->labelcolor(FL_BLACK);
    pathBox->labelsize(11);

    countList = Make<CountBrowser>(G::kCountList);
    // A toolkit-wide setting in FLTK 1.3: every scrollbar of the program,
    // the viewer's as well, becomes 6 pixels wide.
    countList->scrollbar_width(kScrollbarSize);
    countList->textsize(10);

    lowSlider = Make<Fl_Slider>(G::kLowSlider, "0");
    highSlider = Make<Fl_Slider>(G::kHighSlider, "65535");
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

    thresholdCheck = Make<Fl_Check_Button>(G::kThresholdCheck, "Use threshold rendering");
    thresholdCheck->labelsize(11);
    thresholdCheck->value(0);
    thresholdCheck->callback(WidgetCallback, this);

    zoomSlider = Make<Fl_Value_Slider>(G::kZoomSlider, "Image Zoom");
    zoomSlider->align(FL_ALIGN_LEFT);
    zoomSlider->type(FL_HOR_NICE_SLIDER);
    zoomSlider->box(FL_THIN_DOWN_BOX);
    zoomSlider->labelsize(11);
    // The lower end is the float 0.2 widened, 0.20000000298023224.
    zoomSlider->range(static_cast<double>(0.2f), 3.0);
    zoomSlider->value(1.0);
    zoomSlider->when(FL_WHEN_RELEASE);
    zoomSlider->callback(WidgetCallback, this);

    histogram =
        new Fl_HistogramDrawer(G::kHistogram.x, G::kHistogram.y, G::kHistogram.w, G::kHistogram.h);

    loadButton = Make<Fl_Button>(G::kLoadButton, "Load RAW");
    loadButton->labelsize(11);
    loadButton->callback(WidgetCallback, this);

    infoBox = Make<Fl_StatisticsBox>(G::kInfoBox, kBanner);
    infoBox->box(FL_DOWN_BOX);
    infoBox->align(FL_ALIGN_TOP | FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    infoBox->color(FL_WHITE);
    infoBox->labelfont(FL_COURIER);
    infoBox->labelcolor(FL_BLACK);
    infoBox->labelsize(11);
    infoBox->striprows(G::kToolRows, G::kStripPitch);
    features->threshold.Controls(*thresholdCheck, *lowSlider, *highSlider);
}

void DialogMain::LoadRAW() {
    // Switched off before the chooser opens, so that a cancel still leaves
    // the current image at full range.
    features->threshold.SwitchOff();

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
    window->cursor(FL_CURSOR_WAIT);

    // A name that is not UTF-8 is opened by its bytes and shown with U+FFFD.
    if (session.Load(chosen)) {
        shownPath = ShownName(session.Path());
        pathBox->label(shownPath.c_str());
        pathBox->redraw();
        // The window's own title first, so a task bar still sorts it as the
        // program: "... w/ FLTK - jaw.raw".
        window->copy_label(
            (std::string(kWindowTitle) + " - " + ShownName(NameOf(session.Path()))).c_str());
    } else {
        const std::string reason = session.LoadFailure();
        prompts->Alert(kLoadFailed + ShownName(chosen) + (reason.empty() ? "" : "\n" + reason));
    }
    session.ShowLoaded();
    window->cursor(FL_CURSOR_DEFAULT);
}

void DialogMain::Open(const std::string& path) {
    features->threshold.SwitchOff();
    LoadChosen(path);
}

void DialogMain::Changed(ImageSession::Change change) {
    // A feature's picture was of the frame before; it gives a new one (or
    // none) as it hears of the change, so the render is not put in the view
    // only to be replaced.
    if (change != ImageSession::Change::kSensorMaximum && instead != nullptr) {
        instead = nullptr;
        insteadDue = true;
    }
    if (change == ImageSession::Change::kFrame)
        ShowImage();
    else if (change == ImageSession::Change::kCorrection)
        ShowCorrected();
    else if (change == ImageSession::Change::kSensorMaximum)
        UpdateStatistics();
}

void DialogMain::ShowImage() {
    session.DetectThreshold();

    const double maxLevel = session.Reader()->MaxLevel();
    lowSlider->range(0, maxLevel - 1);
    lowSlider->value(0);
    highSlider->range(1, maxLevel);
    highSlider->value(maxLevel);

    UpdateStatistics();
    UpdateCountList();
    UpdateHistogram();
    RenderImage(false);
}

void DialogMain::ShowCorrected() {
    if (!session.Reader())
        return;
    window->cursor(FL_CURSOR_WAIT);
    ThresholdFeature& threshold = features->threshold;
    const bool thresholded = threshold.On();
    int scrollX = 0, scrollY = 0;
    viewer->pictureoffset(scrollX, scrollY);
    threshold.Suspend();
    ShowImage();
    if (thresholded) {
        thresholdCheck->value(1);
        threshold.Toggle();
    }
    viewer->scrollpicture(scrollX, scrollY);
    window->cursor(FL_CURSOR_DEFAULT);
}

// A file that ended early says so on the strip: the statistics keep their
// three rows.
void DialogMain::UpdateStatistics() {
    if (!session.Reader()) {
        infoBox->label("Image processor not loaded.");
        return;
    }
    const uint16_t maximum = session.SensorMaximum();
    const ImageFacts facts = ImageFacts::Of(*session.Reader(), session.Threshold(), maximum);
    statisticsText = facts.StatisticsText();
    if (features && facts.pixels > 0)
        features->saturation.AddTo(statisticsText, facts.saturatedPixels);
    // The corrected frame was made from the file as read, zeros and all.
    const int32_t missing = session.RawReader()->MissingPixels();
    readShort = missing > 0 && facts.pixels > 0
                    ? "Read short: " + ImageFacts::EndedEarlyText(missing)
                    : std::string();
    infoBox->label(statisticsText.c_str());
    infoBox->redraw();
    if (features)
        LinesChanged();
}

// The lines follow the histogram alone, so only a load can change them; an
// unchanged histogram leaves the list, its scroll position and its selection
// as they are. A reader that never held an image has no counts to give, and
// the list stays empty.
void DialogMain::UpdateCountList() {
    if (!session.Reader())
        return;
    std::vector<int32_t> counts;
    session.Reader()->GetHistogram(counts);
    if (!session.CountListNeeds(counts))
        return;
    countList->clear();
    if (!counts.empty())
        for (const std::string& line : NonZeroCounts::ListLines(counts))
            countList->add(line.c_str());
}

void DialogMain::UpdateHistogram() {
    const DentalRAWReader* reader = session.Reader();
    if (!reader || reader->HistogramSize() == 0)
        return;

    const ThresholdInfo& threshold = session.Threshold();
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
    switch (session.RenderFrame(thresholded)) {
    case ImageSession::Render::kNothing:
        // The view goes on showing the copy it holds.
        return;
    case ImageSession::Render::kTooLarge:
        viewer->unloadimage();
        return;
    case ImageSession::Render::kMade:
        break;
    }
    if (!insteadDue)
        ShowPicture(instead != nullptr ? instead : session.Frame());
}

void DialogMain::ShowPicture(Fl_RGB_Image* picture) {
    viewer->image(picture);
    if (zoomTouched) {
        ApplyZoom();
    } else {
        viewer->fitwidth();
        // value() neither clamps to the range nor calls back, so a fitted
        // ratio below 0.2 shows as it is.
        zoomSlider->value(static_cast<double>(viewer->multiplyratio()));
    }
}

void DialogMain::Picture(Fl_RGB_Image* picture) {
    instead = picture;
    insteadDue = false;
    int scrollX = 0, scrollY = 0;
    const bool scrolled = viewer->pictureoffset(scrollX, scrollY);
    if (picture != nullptr)
        ShowPicture(picture);
    else
        RenderAgain();
    if (scrolled)
        viewer->scrollpicture(scrollX, scrollY);
    viewer->redraw();
}

void DialogMain::RenderAgain() {
    RenderImage(features->threshold.On() && session.Threshold().time != 0);
}

void DialogMain::ToggleThreshold() {
    features->threshold.Toggle();
}

void DialogMain::ThresholdChanged() {
    features->threshold.SlidersChanged();
}

void DialogMain::RenderThresholded() {
    features->threshold.RenderThresholded();
}

void DialogMain::ApplyZoom() {
    zoomSlider->deactivate();
    viewer->multiplyratio(static_cast<float>(zoomSlider->value()));
    // The viewer holds a zoom whose copy X or memory could not take at the
    // largest ratio that fits; the slider then shows that ratio, so the user
    // sees the zoom was limited. Before any frame the viewer keeps its ratio
    // and the slider keeps the user's factor for the first image.
    if (session.Frame())
        zoomSlider->value(static_cast<double>(viewer->multiplyratio()));
    zoomSlider->activate();
    zoomTouched = true;
}

void DialogMain::ZoomAbout(float ratio, int x, int y) {
    if (!session.Frame() || !viewer->haspicture())
        return;
    zoomSlider->value(static_cast<double>(ratio));
    zoomSlider->deactivate();
    viewer->zoomabout(static_cast<float>(zoomSlider->value()), x, y);
    zoomSlider->value(static_cast<double>(viewer->multiplyratio()));
    zoomSlider->activate();
    zoomTouched = true;
}

std::string DialogMain::ChooserFolder() const {
    return ::ChooserFolder(session.Path(), startDirectory);
}

void DialogMain::Overlay(OverlayLayers::Layer layer, const ImageOverlay* overlay) {
    overlays.layer(layer, overlay);
}

void DialogMain::LinesChanged() {
    std::vector<std::string> lines = features->Lines();
    if (!readShort.empty())
        lines.push_back(readShort);
    infoBox->toollines(lines);
}

void DialogMain::Readout(const std::string& text) {
    infoBox->readout(text);
}

void DialogMain::Busy(bool busy) {
    window->cursor(busy ? FL_CURSOR_WAIT : FL_CURSOR_DEFAULT);
}

Fl_Window& DialogMain::Owner() {
    return *window;
}

bool DialogMain::CountsFocused() const {
    return Fl::focus() == countList;
}

void DialogMain::Layout() {
    const int dw = window->w() - kWidth;
    const int strip = G::StripGrowth(window->h());
    const int dh = G::ViewerGrowth(window->h());
    infoBox->striprows(G::ToolRowsFor(window->h()), G::kStripPitch);
    Place(viewer, G::kViewer, 0, 0, dw, dh);
    Place(countList, G::kCountList, dw, 0, 0, dh);
    Place(thresholdCheck, G::kThresholdCheck, 0, dh, 0, 0);
    Place(zoomSlider, G::kZoomSlider, 0, dh, 0, 0);
    Place(lowSlider, G::kLowSlider, 0, dh, 0, 0);
    Place(highSlider, G::kHighSlider, 0, dh, 0, 0);
    Place(histogram, G::kHistogram, 0, dh, dw, 0);
    Place(pathBox, G::kPathBox, 0, dh, 0, 0);
    Place(loadButton, G::kLoadButton, dw, dh, 0, 0);
    Place(infoBox, G::kInfoBox, 0, dh, 0, strip);
    if (!zoomTouched && session.Frame()) {
        viewer->fitwidth();
        zoomSlider->value(static_cast<double>(viewer->multiplyratio()));
    }
    window->redraw();
}
