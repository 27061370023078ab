/*
 * The contrast the user sets and the colour bar that shows it. TypeWindow, AutoContrast, NextTable
 * and the right-button drag each copy the session's current DisplaySetting, change it, and hand it
 * to Show. Show has the session hold it, re-renders the picture (or switches threshold rendering
 * off in its place), keeps the scroll position, then updates the bar and the status strip. Session
 * change notices keep the bar's table and ends in step with each frame. pressed_ holds the window
 * in force at the right button's press, so that every motion of one drag is measured from the same
 * start.
 */
#include "ContrastFeature.h"

#include <cstdint>

#include "ColourBarOverlay.h"
#include "ColourTable.h"
#include "DentalRAWReader.h"
#include "Fl_ImageViewer.h"
#include "ThresholdFeature.h"
#include "UserPrompts.h"
#include "WindowFeatures.h"
#include "WindowServices.h"

namespace {

const char kWindowQuestion[] =
    "Display window LO,HI: levels at or below LO black, at or above HI white "
    "(nothing: the full range)";
const char kWindowRefused[] = "The display window was not changed:\n";

} // namespace

// The diverging table is a difference's, white at the middle of a window
// about 0; a frame's levels have no such middle.
const std::vector<std::string>& ContrastFeature::Tables() {
    // Built once, on the first call; this order is K's cycle, and NextTable wraps from the last
    // back to the first.
    static const std::vector<std::string> tables = {"grey", "viridis", "hotcold"};
    return tables;
}

ContrastFeature::ContrastFeature(WindowServices& window, ThresholdFeature& threshold)
    : window_(window), threshold_(threshold),
      levelWidth_(
          [this] {
              // At the press, the window in force is kept for Dragged to measure from; the
              // callback also reports whether a frame is on show.
              pressed_ = InForce();
              return window_.Session().Frame() != nullptr;
          },
          [this](int right, int down) { Dragged(right, down); }),
      bar_(std::make_unique<ColourBarOverlay>()) {
    window_.Session().Subscribe([this](ImageSession::Change c) { Changed(c); });
    // The bar is drawn through this object's DrawOverlay, which draws only while BarShown().
    window_.Overlay(OverlayLayers::kColourBar, this);
}

ContrastFeature::~ContrastFeature() = default;

// A table without a window of its own spreads 0 .. the maximum of each
// frame, whose ends the bar then gives.
void ContrastFeature::Changed(ImageSession::Change change) {
    // Any other change can alter the table, the painted window or the frame's maximum, so the bar
    // is rebuilt.
    if (change != ImageSession::Change::kSensorMaximum)
        UpdateBar();
}

void ContrastFeature::Lines(std::vector<std::string>& lines) const {
    const ImageSession& session = window_.Session();
    if (session.Display().IsDefault())
        return;
    lines.push_back("Display window " + session.DisplayText() + ", colour table " +
                    session.Display().table);
}

bool ContrastFeature::BarShown() const {
    return window_.Session().PaintedAs() == ImageSession::Painted::kWindow;
}

DisplayWindow ContrastFeature::InForce() const {
    const ImageSession& session = window_.Session();
    // A window the user set wins; otherwise 0 .. the reader's maximum, e.g. 0,4095. With no
    // reader, or a maximum of 0, a default-constructed window is returned.
    if (session.Display().windowed)
        return session.Display().window;
    DisplayWindow window;
    const DentalRAWReader* reader = session.Reader();
    if (reader && reader->MaxLevel() > 0)
        DisplayWindow::Make(0, reader->MaxLevel(), window);
    return window;
}

void ContrastFeature::Show(const ImageSession::DisplaySetting& display) {
    ImageSession& session = window_.Session();
    // When the session refuses the setting, nothing is re-rendered and the bar and strip stay as
    // they were.
    if (!session.Display(display))
        return;
    if (session.Reader()) {
        window_.Busy(true);
        // The render would put the scroll position back to the corner.
        Fl_ImageViewer& view = window_.View();
        int scrollX = 0, scrollY = 0;
        const bool scrolled = view.pictureoffset(scrollX, scrollY);
        // With threshold rendering on, switching it off takes the place of the render here, so the
        // display window shows instead.
        if (threshold_.On())
            threshold_.SwitchOff();
        else
            window_.Render(false);
        if (scrolled)
            view.scrollpicture(scrollX, scrollY);
        window_.Busy(false);
    }
    UpdateBar();
    window_.View().redraw();
    window_.LinesChanged();
}

void ContrastFeature::UpdateBar() {
    const ImageSession& session = window_.Session();
    ColourTable table;
    if (ColourTable::Named(session.Display().table, table))
        bar_->table(table);
    const DisplayWindow window =
        session.PaintedAs() == ImageSession::Painted::kWindow ? session.PaintedWindow() : InForce();
    bar_->window(window.Lo(), window.Hi());
}

void ContrastFeature::DrawOverlay(const ImageToScreen& map) const {
    if (BarShown())
        bar_->DrawOverlay(map);
}

// A click without a motion leaves the picture as it is.
void ContrastFeature::Dragged(int right, int down) {
    ImageSession::DisplaySetting display = window_.Session().Display();
    const DisplayWindow window = pressed_.Dragged(right, down);
    // Two cases need no work: a click without motion while no window is held, and a drag giving
    // the window already held. With threshold rendering on, even an unchanged window goes on to
    // Show, so that threshold rendering is switched off.
    if ((right == 0 && down == 0 && !display.windowed) ||
        (display.windowed && display.window == window && !threshold_.On()))
        return;
    display.windowed = true;
    // A dragged window is the user's own, not auto-contrast's.
    display.automatic = false;
    display.window = window;
    Show(display);
}

void ContrastFeature::TypeWindow(WindowFeatures& f, int) {
    ContrastFeature& c = f.contrast;
    ImageSession::DisplaySetting display = c.window_.Session().Display();
    const DisplayWindow now = c.InForce();
    // The answer box starts with the window in force, e.g. "0,4095" for a 12-bit frame with no
    // window set.
    const std::string offered = std::to_string(now.Lo()) + "," + std::to_string(now.Hi());
    std::string typed;
    // A non-zero return means the prompt was dismissed: nothing changes.
    if (c.window_.Prompts().Input(kWindowQuestion, offered, typed) != 0)
        return;
    // Blank or all spaces returns to the full-range render; the colour table in the setting is
    // kept.
    if (typed.find_first_not_of(' ') == std::string::npos) {
        display.windowed = false;
        display.automatic = false;
        c.Show(display);
        return;
    }
    DisplayWindow window;
    std::string reason;
    if (!DisplayWindow::Parse(typed, window, reason)) {
        c.window_.Prompts().Alert(kWindowRefused + reason);
        return;
    }
    display.windowed = true;
    display.automatic = false;
    display.window = window;
    c.Show(display);
}

void ContrastFeature::AutoContrast(WindowFeatures& f, int) {
    ContrastFeature& c = f.contrast;
    const DentalRAWReader* reader = c.window_.Session().Reader();
    std::vector<int32_t> bins;
    DisplayWindow window;
    // With no image, no pixels, no histogram or no window found, A does nothing and gives no
    // message.
    if (!reader || reader->PixelCount() <= 0 || !reader->GetHistogram(bins) ||
        !DisplayWindow::AutoOfHistogram(bins, static_cast<uint64_t>(reader->PixelCount()), window))
        return;
    ImageSession::DisplaySetting display = c.window_.Session().Display();
    display.windowed = true;
    display.automatic = true;
    display.window = window;
    c.Show(display);
}

void ContrastFeature::NextTable(WindowFeatures& f, int) {
    ContrastFeature& c = f.contrast;
    ImageSession::DisplaySetting display = c.window_.Session().Display();
    const std::vector<std::string>& tables = Tables();
    // A table not in the list counts as if before the first: "hotcold" at index 2 gives (2 + 1) %
    // 3 = 0, "grey"; an unknown name also gives "grey".
    size_t next = 0;
    for (size_t i = 0; i < tables.size(); ++i)
        if (tables[i] == display.table)
            next = (i + 1) % tables.size();
    display.table = tables[next];
    c.Show(display);
}
