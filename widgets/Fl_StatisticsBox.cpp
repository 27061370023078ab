#include "Fl_StatisticsBox.h"

#include <cstring>

#include <FL/Fl.H>
#include <FL/fl_draw.H>

Fl_StatisticsBox::Fl_StatisticsBox(int X, int Y, int W, int H, const char* label)
    : Fl_Box(X, Y, W, H, label) {}

void Fl_StatisticsBox::readout(const std::string& text) {
    if (text == readout_)
        return;
    readout_ = text;
    redraw();
}

void Fl_StatisticsBox::regionline(const std::string& text) {
    if (text == regionline_)
        return;
    regionline_ = text;
    redraw();
}

void Fl_StatisticsBox::toolline(const std::string& text) {
    if (text == toolline_)
        return;
    toolline_ = text;
    redraw();
}

namespace {

// The width the label's first line takes with the space after it.
int FirstLineWidth(const char* text) {
    const char* end = std::strchr(text, '\n');
    return static_cast<int>(
        fl_width(text, end ? static_cast<int>(end - text) : static_cast<int>(std::strlen(text))) +
        fl_width(' '));
}

} // namespace

bool Fl_StatisticsBox::toolfits(const std::string& label, const std::string& text) const {
    if (text.empty())
        return true;
    fl_font(labelfont(), labelsize());
    const int W = w() - Fl::box_dw(box()) - 6;
    return FirstLineWidth(label.c_str()) + fl_width(text.c_str()) <= W;
}

void Fl_StatisticsBox::draw() {
    fl_push_clip(x(), y(), w(), h());
    Fl_Box::draw();
    if (!readout_.empty() || !regionline_.empty() || !toolline_.empty()) {
        // The label's own inner area and margin, so the line starts in the
        // column of the statistics above it.
        const int X = x() + Fl::box_dx(box()) + 3;
        const int Y = y() + Fl::box_dy(box());
        const int W = w() - Fl::box_dw(box()) - 6;
        const int H = h() - Fl::box_dh(box());
        fl_push_clip(X, Y, W, H);
        fl_font(labelfont(), labelsize());
        fl_color(labelcolor());
        fl_draw(readout_.c_str(), X, Y, W, H, FL_ALIGN_BOTTOM_LEFT, nullptr, 0);
        fl_draw(regionline_.c_str(), X, Y, W, H - fl_height(), FL_ALIGN_BOTTOM_LEFT, nullptr, 0);
        if (!toolline_.empty()) {
            const int used = FirstLineWidth(label() != nullptr ? label() : "");
            fl_push_clip(X + used, Y, W - used, H);
            fl_draw(toolline_.c_str(), X, Y, W, H, FL_ALIGN_TOP_RIGHT, nullptr, 0);
            fl_pop_clip();
        }
        fl_pop_clip();
    }
    fl_pop_clip();
}
