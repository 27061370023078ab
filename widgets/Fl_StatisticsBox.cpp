#include "Fl_StatisticsBox.h"

#include <algorithm>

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

void Fl_StatisticsBox::toollines(const std::vector<std::string>& lines) {
    if (lines == toollines_)
        return;
    toollines_ = lines;
    redraw();
}

void Fl_StatisticsBox::striprows(int toolRows, int pitch) {
    toolrows_ = std::max(1, toolRows);
    pitch_ = std::max(1, pitch);
    redraw();
}

// With two rows and lines A, B, C: the row above the readout shows A, the
// top row "B; C".
std::vector<std::string> Fl_StatisticsBox::rows() const {
    std::vector<std::string> shown(static_cast<size_t>(toolrows_));
    const size_t n = toollines_.size();
    for (size_t i = 0; i < n; ++i) {
        const size_t row = std::min(i, shown.size() - 1);
        std::string& text = shown[shown.size() - 1 - row];
        text += (text.empty() ? "" : "; ") + toollines_[i];
    }
    return shown;
}

int Fl_StatisticsBox::labelheight() const {
    return std::max(0, h() - Fl::box_dh(box()) - (toolrows_ + 1) * pitch_);
}

void Fl_StatisticsBox::draw() {
    fl_push_clip(x(), y(), w(), h());
    // The label's own inner area and margin, as the toolkit places it.
    const int X = x() + Fl::box_dx(box()) + 3;
    const int Y = y() + Fl::box_dy(box());
    const int W = w() - Fl::box_dw(box()) - 6;
    const int strip = (toolrows_ + 1) * pitch_;
    const int above = Fl::box_dy(box()) + labelheight();
    // The box and its label above the strip, then the box alone beside and
    // under the strip: a label longer than its rows ends at the strip.
    fl_push_clip(x(), y(), w(), above);
    Fl_Box::draw();
    fl_pop_clip();
    fl_push_clip(x(), y() + above, w(), h() - above);
    draw_box();
    fl_pop_clip();
    fl_push_clip(X, Y + labelheight(), W, strip);
    fl_font(labelfont(), labelsize());
    fl_color(labelcolor());
    const int bottom = Y + labelheight() + strip;
    fl_draw(readout_.c_str(), X, bottom - pitch_, W, pitch_, FL_ALIGN_BOTTOM_LEFT, nullptr, 0);
    const std::vector<std::string> shown = rows();
    for (size_t i = 0; i < shown.size(); ++i) {
        const int rowTop = Y + labelheight() + static_cast<int>(i) * pitch_;
        // Each row cut at its own edges, so a long line never reaches the next.
        fl_push_clip(X, rowTop, W, pitch_);
        fl_draw(shown[i].c_str(), X, rowTop, W, pitch_, FL_ALIGN_BOTTOM_LEFT, nullptr, 0);
        fl_pop_clip();
    }
    fl_pop_clip();
    fl_pop_clip();
}
