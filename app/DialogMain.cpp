#include "DialogMain.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>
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
#include "Bindings.h"
#include "DentalRAWReader.h"
#include "DroppedUris.h"
#include "Fl_HistogramDrawer.h"
#include "Fl_ImageViewer.h"
#include "Fl_StatisticsBox.h"
#include "HelpWindow.h"
#include "ImageFacts.h"
#include "MainWindow.h"
#include "MeasurementRow.h"
#include "MeasurementsWindow.h"
#include "PixelSpan.h"
#include "ProfileWindow.h"
#include "Profiles.h"
#include "RegionStatistics.h"
#include "NonZeroCounts.h"
#include "NativeUserPrompts.h"
#include "Platform.h"
#include "PngWriter.h"
#include "RawFolder.h"
#include "ViewMath.h"

namespace {

const char kWindowTitle[] = "Greyloom & Vorquil & Tessaride Test w/ FLTK";
const char kBanner[] = "Dental RAW viewer\nLoad a RAW image to see its statistics and histogram.";
const char kChooserTitle[] = "Choose a RAW image file to open";
const char kChooserFilter[] = " RAW Image\t*.raw\n";
const char kDarkChooserTitle[] = "Choose the dark reference frames";
const char kFlatChooserTitle[] = "Choose the flat reference frames";
// How often a reference being read is looked at: the progress line moves at
// this pace, and the reference is in force this long after its last frame.
const double kPollSeconds = 0.05;
// The statistics box's lines of text above its region line and readout.
const int kLinesInTheBox = 3;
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

} // namespace

DialogMain::DialogMain(int /*argc*/, char** argv, UserPrompts* userPrompts) {
    if (userPrompts == nullptr) {
        ownPrompts = std::make_unique<NativeUserPrompts>();
        userPrompts = ownPrompts.get();
    }
    prompts = userPrompts;

    startDirectory = StartDirectoryFromArgv0(argv != nullptr ? argv[0] : nullptr);

    window = new MainWindow(kWidth, kHeight, *this);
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
            for (Fl_Window* w :
                 {self->helpWindow.get(), static_cast<Fl_Window*>(self->profileWindow.get()),
                  static_cast<Fl_Window*>(self->measurementsWindow.get())})
                if (w != nullptr)
                    w->hide();
            self->window->hide();
        },
        this);
    window->Region().onchange(RegionChanged, this);
    window->Line().onchange(LineChanged, this);
    SetWindowIcon(window);
    window->show();
}

DialogMain::~DialogMain() {
    Fl::remove_timeout(LoadDropped, this);
    Fl::remove_timeout(PollReference, this);
}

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
    viewer = new Fl_ImageViewer(5, 5, 690, 400);
    viewer->overlay(&overlays);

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

    infoBox = new Fl_StatisticsBox(5, 615, 790, 80, kBanner);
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
    window->cursor(FL_CURSOR_WAIT);

    if (session.Load(chosen)) {
        pathBox->label(session.Path().c_str());
        pathBox->redraw();
    } else {
        prompts->Alert(kLoadFailed + chosen);
    }
    session.ApplyCorrection();
    ShowImage();
    window->cursor(FL_CURSOR_DEFAULT);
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
    KeepSelection();
    if (defectsShown)
        UpdateDefects();
}

void DialogMain::UpdateStatistics() {
    if (!session.Reader()) {
        infoBox->label("Image processor not loaded.");
        return;
    }
    ImageFacts facts = ImageFacts::Of(*session.Reader(), session.Threshold());
    // The corrected frame was made from the file as read, zeros and all.
    facts.missingPixels = session.RawReader()->MissingPixels();
    statisticsText = facts.StatisticsText();
    AddToolLines();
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
    viewer->image(session.Frame());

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
        if (session.Threshold().time != 0) {
            lowSlider->value(session.Threshold().min);
            highSlider->value(session.Threshold().max);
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
    ThresholdInfo& threshold = session.Threshold();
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
    if (session.Frame())
        zoomSlider->value(static_cast<double>(viewer->multiplyratio()));
    zoomSlider->activate();
    zoomTouched = true;
}

void DialogMain::StepFile(int step) {
    std::string next;
    if (session.SteppedFrom().empty() || !NeighbourRawFile(session.SteppedFrom(), step, next))
        return;
    SwitchThresholdOff();
    LoadChosen(next);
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
    if (!viewer->haspicture() || !session.Frame())
        return false;
    int ax = 0, ay = 0, aw = 0, ah = 0;
    viewer->picturearea(ax, ay, aw, ah);
    return x >= ax && x < ax + aw && y >= ay && y < ay + ah;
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

void DialogMain::ZoomAboutMiddle(float ratio) {
    int ax = 0, ay = 0, aw = 0, ah = 0;
    viewer->picturearea(ax, ay, aw, ah);
    ZoomAbout(ratio, ax + std::min(aw, viewer->imgw()) / 2, ay + std::min(ah, viewer->imgh()) / 2);
}

void DialogMain::ZoomStepAt(int direction, int x, int y) {
    const float next = ::ZoomStep(viewer->multiplyratio(), direction);
    if (next != viewer->multiplyratio())
        ZoomAbout(next, x, y);
}

void DialogMain::ZoomStep(int direction) {
    const float next = ::ZoomStep(viewer->multiplyratio(), direction);
    if (next != viewer->multiplyratio())
        ZoomAboutMiddle(next);
}

void DialogMain::SetZoom(int zoom) {
    const Fl_RGB_Image* frame = session.Frame();
    if (zoom == kActualSize)
        ZoomAboutMiddle(1.0f);
    // The viewer's own fit: its width over the image's, in single precision.
    else if (zoom == kFitWidth && frame && frame->w() > 0)
        ZoomAboutMiddle(static_cast<float>(viewer->w()) / static_cast<float>(frame->w()));
}

void DialogMain::OpenFile(int) {
    LoadRAW();
}

void DialogMain::SavePicture(int) {
    SavePictureAs();
}

void DialogMain::SaveCounts(int) {
    SaveCountsAs();
}

void DialogMain::SwitchDefects(int) {
    defectsShown = !defectsShown;
    if (defectsShown) {
        UpdateDefects();
    } else {
        defects = DefectMap();
        defectMarks.Clear();
        overlays.layer(OverlayLayers::kDefects, nullptr);
        defectLine.clear();
        ShowToolLines();
    }
    viewer->redraw();
}

void DialogMain::SwitchClipped(int) {
    session.MarkClipped(!session.MarkClipped());
    if (!session.Reader())
        return;
    window->cursor(FL_CURSOR_WAIT);
    RenderImage(thresholdCheck->value() > 0 && session.Threshold().time != 0);
    window->cursor(FL_CURSOR_DEFAULT);
}

void DialogMain::StepSensorMaximum(int) {
    const uint16_t now = session.SensorMaximum();
    session.SensorMaximum(now == 65535 ? 4095 : now == 4095 ? 16383 : 65535);
    if (!session.Reader())
        return;
    window->cursor(FL_CURSOR_WAIT);
    UpdateStatistics();
    if (session.MarkClipped())
        RenderImage(thresholdCheck->value() > 0 && session.Threshold().time != 0);
    if (defectsShown)
        UpdateDefects();
    window->cursor(FL_CURSOR_DEFAULT);
}

void DialogMain::UpdateDefects() {
    defectMarks.Clear();
    overlays.layer(OverlayLayers::kDefects, nullptr);
    const DentalRAWReader* reader = session.Reader();
    if (reader == nullptr || reader->PixelCount() == 0) {
        defectLine = "Defects: no image";
        ShowToolLines();
        return;
    }
    window->cursor(FL_CURSOR_WAIT);
    DefectMapOptions options;
    options.threads = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    options.maxLevel = session.SensorMaximum();
    std::string reason;
    static const std::vector<uint32_t> kNone;
    const std::vector<uint32_t>& noFlat =
        session.Corrected() ? session.Correction().NoFlatResponse() : kNone;
    if (defects.Build(reader->Pixels(), options, noFlat, reason)) {
        defectMarks.Show(defects);
        overlays.layer(OverlayLayers::kDefects, &defectMarks);
        defectLine = ImageFacts::DefectText(defects);
    } else {
        defects = DefectMap();
        defectLine = "Defects: " + reason;
    }
    ShowToolLines();
    window->cursor(FL_CURSOR_DEFAULT);
    viewer->redraw();
}

const std::string& DialogMain::DefectLineText() const {
    return defectLine;
}

void DialogMain::ChooseReference(int kind) {
    const bool dark = kind == kDarkReference;
    std::vector<std::string> files;
    // References are mostly kept beside the captures they correct.
    const std::string folder = FolderOf(session.Path());
    const std::string directory = folder.empty() ? startDirectory : folder;
    if (prompts->ChooseFiles(dark ? kDarkChooserTitle : kFlatChooserTitle, kChooserFilter,
                             directory.c_str(), files) != 0)
        return;
    if (files.empty()) {
        prompts->Alert("No image selected.");
        return;
    }
    // The other kind waits for the one being read rather than cancelling it;
    // a second choice of the same kind replaces the first.
    if (reference.Running() && reference.Dark() != dark) {
        pendingReference = PendingReference{std::move(files), dark};
        ShowToolLines();
        return;
    }
    StartReference(std::move(files), dark);
}

void DialogMain::StartReference(std::vector<std::string> files, bool dark) {
    std::string reason;
    const ImageSession::Reference& other =
        session.Held(dark ? ImageSession::Kind::kFlat : ImageSession::Kind::kDark);
    if (!reference.Start(std::move(files), dark, other, reason)) {
        prompts->Alert(std::string("Failed to read the ") + (dark ? "dark" : "flat") +
                       " reference:\n" + reason);
        return;
    }
    ShowToolLines();
    Fl::remove_timeout(PollReference, this);
    Fl::add_timeout(kPollSeconds, PollReference, this);
}

void DialogMain::DropReference(int kind) {
    std::string reason;
    // An empty reference always fits the other one.
    session.SetReference(kind == kDarkReference ? ImageSession::Kind::kDark
                                                : ImageSession::Kind::kFlat,
                         nullptr, reason);
    if (session.Correcting())
        Recorrect();
    else
        ShowToolLines();
}

void DialogMain::PollReference(void* data) {
    auto* self = static_cast<DialogMain*>(data);
    ReferenceBuilder& builder = self->reference;
    if (!builder.Running())
        return;
    if (!builder.Finished()) {
        self->ShowToolLines();
        Fl::repeat_timeout(kPollSeconds, PollReference, data);
        return;
    }
    const bool dark = builder.Dark();
    const ImageSession::Kind kind = dark ? ImageSession::Kind::kDark : ImageSession::Kind::kFlat;
    ReferenceBuilder::Built built;
    std::string reason;
    const ReferenceBuilder::Result result = builder.Take(built, reason);
    // The other reference was dropped while the frames were read: the
    // correction the worker made no longer applies, and is made here.
    if (result == ReferenceBuilder::Result::kBuilt &&
        !self->session.Install(kind, built.reference, built.preparedWith,
                               std::move(built.correction)) &&
        !self->session.SetReference(kind, built.reference, reason))
        reason = std::string(dark ? "the dark" : "the flat") + " reference does not fit the " +
                 (dark ? "flat" : "dark") + " one: " + reason;
    self->session.OfferStore(std::move(built.store));
    if (!reason.empty()) {
        self->ShowToolLines();
        self->prompts->Alert(std::string("Failed to read the ") + (dark ? "dark" : "flat") +
                             " reference:\n" + reason);
    } else if (result == ReferenceBuilder::Result::kBuilt && self->session.Correcting()) {
        self->Recorrect();
    } else {
        self->ShowToolLines();
    }
    if (self->pendingReference) {
        PendingReference next = std::move(*self->pendingReference);
        self->pendingReference.reset();
        self->StartReference(std::move(next.files), next.dark);
    }
}

void DialogMain::Cancel(int) {
    if (reference.Running()) {
        reference.Cancel();
        pendingReference.reset();
        // The worker stops after the frame it is reading; the poll then
        // takes nothing and the line shows the references held.
        return;
    }
    ClearSelection(0);
}

bool DialogMain::CanCancel() const {
    return reference.Running() || HasSelection();
}

void DialogMain::SwitchCorrection(int) {
    session.Correct(!session.Correcting());
    Recorrect();
}

void DialogMain::Recorrect() {
    if (!session.Reader()) {
        ShowToolLines();
        return;
    }
    window->cursor(FL_CURSOR_WAIT);
    const bool thresholded = thresholdCheck->value() > 0;
    int scrollX = 0, scrollY = 0;
    viewer->pictureoffset(scrollX, scrollY);
    thresholdCheck->value(0);
    lowSlider->deactivate();
    highSlider->deactivate();
    session.ApplyCorrection();
    ShowImage();
    if (thresholded) {
        thresholdCheck->value(1);
        ToggleThreshold();
    }
    viewer->scrollpicture(scrollX, scrollY);
    SelectionChanged();
    if (!infoBox->readout().empty())
        ShowReadout(pointerX, pointerY);
    window->cursor(FL_CURSOR_DEFAULT);
}

std::string DialogMain::CorrectionLine() const {
    if (reference.Running())
        return std::string("Reading the ") + (reference.Dark() ? "dark" : "flat") +
               " reference: " + std::to_string(reference.Progress()) + " of " +
               std::to_string(reference.Total()) + " frames" +
               (pendingReference ? pendingReference->dark ? ", then the dark" : ", then the flat"
                                 : "") +
               " (Escape cancels)";
    const uint32_t darks = session.Dark().FrameCount(), flats = session.Flat().FrameCount();
    if (session.Corrected())
        return ImageFacts::CorrectionText(darks, flats, session.Clamped().clampedLow,
                                          session.Clamped().clampedHigh);
    if (session.Correcting()) {
        std::string reason = session.NotCorrectedReason();
        if (reason.empty())
            reason = session.HasReferences() ? "no image" : "no dark or flat reference chosen";
        return "Not corrected: " + reason;
    }
    if (session.HasReferences())
        return ImageFacts::ReferencesText(darks, flats);
    return std::string();
}

void DialogMain::ShowToolLines() {
    if (session.Reader()) {
        UpdateStatistics();
        return;
    }
    // Before the first image the banner stays, the lines under it.
    statisticsText = kBanner;
    AddToolLines();
}

// The defect line sits beside the statistics' first line while it fits
// there, which large counts do not ("Defects 0 dead 84220 sat 20722 over
// ..."); then it goes below the statistics, as the calibration line does.
void DialogMain::AddToolLines() {
    std::string calibration = CorrectionLine();
    // Said only when it is not the 16-bit default, and then on the same line.
    if (session.SensorMaximum() != 65535)
        calibration += (calibration.empty() ? "" : "; ") + std::string("Sensor maximum ") +
                       std::to_string(session.SensorMaximum());
    const bool beside = infoBox->toolfits(statisticsText, defectLine);
    for (const std::string* line : {&calibration, beside ? nullptr : &defectLine}) {
        if (line == nullptr || line->empty())
            continue;
        if (statisticsText.back() != '\n')
            statisticsText += '\n';
        statisticsText += *line;
    }
    infoBox->toolline(beside ? defectLine : std::string());
    infoBox->label(statisticsText.c_str());
    infoBox->redraw();
    // The box's 80 pixels hold three lines of text above the region line and
    // the readout; each line beyond them gets a row of its own.
    const int lines = statisticsText.empty()
                          ? 0
                          : 1 + static_cast<int>(std::count(statisticsText.begin(),
                                                            statisticsText.end() - 1, '\n'));
    const int rows = std::max(0, lines - kLinesInTheBox);
    if (rows != extraRows) {
        extraRows = rows;
        Layout();
    }
}

void DialogMain::ShowHelp(int) {
    if (!helpWindow)
        helpWindow = std::make_unique<::HelpWindow>();
    helpWindow->show();
}

void DialogMain::SwitchThreshold(int) {
    if (!thresholdCheck->active())
        return;
    thresholdCheck->value(thresholdCheck->value() > 0 ? 0 : 1);
    ToggleThreshold();
}

void DialogMain::SwitchLogHistogram(int) {
    histogram->logscale(!histogram->logscale());
    histogram->redraw();
}

void DialogMain::CopyCounts(int) {
    std::vector<int32_t> counts;
    if (Fl::focus() != countList || !session.Reader() || !session.Reader()->GetHistogram(counts))
        return;
    const std::string text = NonZeroCounts::TabSeparated(counts);
    if (!text.empty())
        Fl::copy(text.c_str(), static_cast<int>(text.size()), 1);
}

void DialogMain::ShowReadout(int x, int y) {
    pointerX = x;
    pointerY = y;
    // "Pointer x = 2147483647, y = 2147483647, level = 65535 (raw 65535)
    // (grey 255)" fits.
    char text[96] = "";
    const DentalRAWReader* reader = session.Reader();
    const Fl_RGB_Image* frame = session.Frame();
    int column = 0, row = 0;
    uint16_t level = 0;
    // The frame on show and the reader agree unless a render could not be
    // made; then the level would not be that of the pixel seen.
    if (InView(x, y) && viewer->imagepixel(x, y, column, row) && frame->w() == reader->Width() &&
        frame->h() == reader->Height() && reader->LevelAt(column, row, level)) {
        const size_t at = (static_cast<size_t>(row) * static_cast<size_t>(frame->w()) + column) * 3;
        const int grey = session.FrameBytes()[at];
        uint16_t raw = 0;
        if (session.Corrected() && session.RawReader()->LevelAt(column, row, raw))
            std::snprintf(text, sizeof text,
                          "Pointer x = %d, y = %d, level = %d (raw %d) (grey %d)", column, row,
                          level, raw, grey);
        else
            std::snprintf(text, sizeof text, "Pointer x = %d, y = %d, level = %d (grey %d)", column,
                          row, level, grey);
    }
    infoBox->readout(text);
}

void DialogMain::ClearReadout() {
    infoBox->readout(std::string());
}

const char* DialogMain::ReadoutText() const {
    return infoBox->readout().c_str();
}

void DialogMain::Layout() {
    const int dw = window->w() - kWidth;
    // Lines of text beyond the box's three have rows of their own, taken
    // from the viewer: the 80-pixel box holds the statistics, the threshold
    // line, the region line and the readout, and no more.
    int row = 0;
    if (extraRows > 0) {
        fl_font(infoBox->labelfont(), infoBox->labelsize());
        row = extraRows * fl_height();
    }
    const int dh = window->h() - kHeight - row;
    viewer->resize(5, 5, 690 + dw, 400 + dh);
    countList->resize(700 + dw, 5, 95, 420 + dh);
    thresholdCheck->resize(5, 410 + dh, 200, 20);
    zoomSlider->resize(250, 410 + dh, 400, 20);
    lowSlider->resize(50, 435 + dh, 740, 20);
    highSlider->resize(50, 460 + dh, 740, 20);
    histogram->resize(50, 485 + dh, 740 + dw, 100);
    pathBox->resize(5, 590 + dh, 690, 20);
    loadButton->resize(700 + dw, 590 + dh, 95, 20);
    infoBox->resize(5, 615 + dh, 790, 80 + row);
    if (!zoomTouched && session.Frame()) {
        viewer->fitwidth();
        zoomSlider->value(static_cast<double>(viewer->multiplyratio()));
    }
    window->redraw();
}

// The save chooser, opened beside the image on show with a name made from
// its own. False when the user cancels or gives no name (which alerts).
bool DialogMain::ChooseSaveTarget(const char* title, const char* filter, const char* ending,
                                  std::string& chosen) {
    const std::string folder = FolderOf(session.Path());
    const std::string directory = folder.empty() ? startDirectory : folder;
    if (prompts->ChooseSaveFile(title, filter, directory.c_str(),
                                NameBeside(session.Path(), ending).c_str(), chosen) != 0)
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
    const Fl_RGB_Image* rgbImage = session.Frame();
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
            grey[i] = session.FrameBytes()[3 * i];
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
    if (!session.Reader() || !session.Reader()->GetHistogram(counts)) {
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

void DialogMain::RegionChanged(void* data) {
    auto* self = static_cast<DialogMain*>(data);
    if (self->window->Region().selected()) {
        self->window->Line().clear(false);
        self->overlays.layer(OverlayLayers::kSelection, &self->window->Region());
    }
    self->SelectionChanged();
}

void DialogMain::LineChanged(void* data) {
    auto* self = static_cast<DialogMain*>(data);
    if (self->window->Line().drawn()) {
        self->window->Region().clear(false);
        self->overlays.layer(OverlayLayers::kSelection, &self->window->Line());
    }
    self->SelectionChanged();
}

bool DialogMain::HasSelection() const {
    return window->Region().selected() || window->Line().drawn();
}

void DialogMain::SelectionChanged() {
    const DentalRAWReader* reader = session.Reader();
    std::string text;
    if (window->Region().selected() && reader != nullptr) {
        text = ImageFacts::RegionText(RegionStatistics::Of(*reader, window->Region().region()));
    } else if (window->Line().drawn() && reader != nullptr) {
        const LineTool::Ends& e = window->Line().ends();
        uint16_t first = 0, last = 0;
        if (reader->LevelAt(e.x1, e.y1, first) && reader->LevelAt(e.x2, e.y2, last))
            text = ImageFacts::LineText(e.x1, e.y1, e.x2, e.y2, first, last);
    }
    if (!HasSelection())
        overlays.layer(OverlayLayers::kSelection, nullptr);
    viewer->redraw();
    infoBox->regionline(text);
    UpdateProfile();
}

const std::string& DialogMain::RegionLineText() const {
    return infoBox->regionline();
}

void DialogMain::KeepSelection() {
    const DentalRAWReader* reader = session.Reader();
    if (reader == nullptr || !HasSelection())
        return;
    const int32_t W = reader->Width(), H = reader->Height();
    if (window->Region().selected()) {
        ImageRegion clipped;
        if (window->Region().region().ClipTo(W, H, clipped))
            window->Region().region(clipped);
        else
            window->Region().clear();
    } else {
        LineTool::Ends e = window->Line().ends();
        if (W <= 0 || H <= 0) {
            window->Line().clear();
            return;
        }
        e.x1 = std::min(e.x1, W - 1);
        e.x2 = std::min(e.x2, W - 1);
        e.y1 = std::min(e.y1, H - 1);
        e.y2 = std::min(e.y2, H - 1);
        window->Line().ends(e);
    }
    viewer->redraw();
}

void DialogMain::ClearSelection(int) {
    window->Region().clear();
    window->Line().clear();
    viewer->redraw();
}

namespace {

void Step(int direction, int& dx, int& dy) {
    dx = direction == Commands::kLeft ? -1 : direction == Commands::kRight ? 1 : 0;
    dy = direction == Commands::kUp ? -1 : direction == Commands::kDown ? 1 : 0;
}

} // namespace

void DialogMain::MoveSelection(int direction) {
    NudgeSelection(direction, false);
}

void DialogMain::ResizeSelection(int direction) {
    NudgeSelection(direction, true);
}

// One pixel at a time, so a step that would leave the image is not taken.
void DialogMain::NudgeSelection(int direction, bool resize) {
    const DentalRAWReader* reader = session.Reader();
    if (reader == nullptr)
        return;
    int dx = 0, dy = 0;
    Step(direction, dx, dy);
    const int64_t W = reader->Width(), H = reader->Height();
    const auto inside = [&](int64_t x, int64_t y) { return x >= 0 && y >= 0 && x < W && y < H; };
    if (window->Region().selected()) {
        ImageRegion r = window->Region().region();
        (resize ? r.width : r.x) += dx;
        (resize ? r.height : r.y) += dy;
        if (r.width < 1 || r.height < 1 || !inside(r.x, r.y) ||
            !inside(int64_t{r.x} + r.width - 1, int64_t{r.y} + r.height - 1))
            return;
        window->Region().region(r);
    } else if (window->Line().drawn()) {
        LineTool::Ends e = window->Line().ends();
        if (!resize)
            e.x1 += dx, e.y1 += dy;
        e.x2 += dx, e.y2 += dy;
        if (!inside(e.x1, e.y1) || !inside(e.x2, e.y2))
            return;
        window->Line().ends(e);
    }
    viewer->redraw();
}

void DialogMain::ShowProfile(int kind) {
    profileKind = kind;
    if (!profileWindow)
        profileWindow = std::make_unique<::ProfileWindow>(*prompts);
    profileWindow->show();
    UpdateProfile();
}

void DialogMain::UpdateProfile() {
    if (!profileWindow || !profileWindow->shown())
        return;
    const DentalRAWReader* reader = session.Reader();
    const PixelSpan image = reader != nullptr ? PixelSpan::Of(*reader) : PixelSpan{};
    const std::string name = NameBeside(session.Path(), "");
    const std::string folder = FolderOf(session.Path());
    const std::string directory = folder.empty() ? startDirectory : folder;
    std::vector<double> values;
    int64_t first = 0;
    std::string what = "Profile: no selection";
    if (window->Region().selected()) {
        const ImageRegion& r = window->Region().region();
        ImageRegion clipped;
        const bool columns = profileKind != kRowProfile;
        if (!image.empty() && r.ClipTo(image.width, image.height, clipped)) {
            values = columns ? Profiles::ColumnProfile(image, clipped)
                             : Profiles::RowProfile(image, clipped);
            first = columns ? clipped.x : clipped.y;
        }
        char text[120];
        std::snprintf(text, sizeof text, "%s profile of %d,%d %dx%d, %s",
                      columns ? "Column" : "Row", r.x, r.y, r.width, r.height, name.c_str());
        what = text;
    } else if (window->Line().drawn()) {
        const LineTool::Ends& e = window->Line().ends();
        values = Profiles::LineProfile(image, e.x1, e.y1, e.x2, e.y2);
        char text[120];
        std::snprintf(text, sizeof text, "Line profile of %d,%d to %d,%d, %s", e.x1, e.y1, e.x2,
                      e.y2, name.c_str());
        what = text;
    }
    profileWindow->profile(what, std::move(values), first, directory,
                           NameBeside(session.Path(), "-profile.csv"));
}

void DialogMain::AddMeasurement(int) {
    const DentalRAWReader* reader = session.Reader();
    if (reader == nullptr || reader->Pixels().empty() || window->Line().drawn())
        return;
    // With no region, as in ImageJ, the whole image is measured.
    ImageRegion region;
    region.width = reader->Width();
    region.height = reader->Height();
    if (window->Region().selected())
        region = window->Region().region();
    const RegionStatistics statistics = RegionStatistics::Of(*reader, region);
    if (!measurementsWindow)
        measurementsWindow = std::make_unique<::MeasurementsWindow>(*prompts);
    const std::string folder = FolderOf(session.Path());
    measurementsWindow->add(MeasurementRow::Of(session.Path(), statistics),
                            folder.empty() ? startDirectory : folder);
    measurementsWindow->show();
}
