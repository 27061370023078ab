#include "ImageSession.h"

#include <climits>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include <FL/Fl_Image.H>

#include "ColourTable.h"
#include "DentalRAWReader.h"
#include "Fl_Direct_RGB_Image.h"
#include "LevelColours.h"
#include "RenderKernels.h"

ImageSession::ImageSession()
    : dark_(std::make_shared<const CalibrationReference>()),
      flat_(std::make_shared<const CalibrationReference>()),
      colourTable_(std::make_unique<ColourTable>()), colours_(std::make_unique<LevelColours>()) {}

ImageSession::~ImageSession() {
    frame_.reset();
    frameBytes_.reset();
}

bool ImageSession::Load(const std::string& chosen) {
    if (!reader_)
        reader_ = std::make_unique<DentalRAWReader>();
    // Until ApplyCorrection the raw frame is the one on show: a load that
    // fails leaves the reader as it was, and the old correction would no
    // longer be of the frame it holds.
    shown_ = reader_.get();
    steppedFrom_ = chosen;
    // By the name's bytes, so that a name that is not valid UTF-8 opens too.
    failedOnFolder_ = false;
    if (!reader_->Load(chosen)) {
        // The reader says only "not a regular file"; a folder given or
        // dropped as the file is the common case, and is named.
        std::error_code error;
        failedOnFolder_ = std::filesystem::is_directory(chosen, error);
        return false;
    }
    path_ = chosen;
    return true;
}

std::string ImageSession::LoadFailure() const {
    if (failedOnFolder_)
        return "it is a folder";
    return reader_ ? reader_->LastFailure() : std::string();
}

void ImageSession::DetectThreshold() {
    if (!Reader() || !Reader()->DetectThreshold(threshold_))
        threshold_ = ThresholdInfo();
}

ImageSession::Render ImageSession::RenderFrame(bool thresholded) {
    if (!reader_)
        return Render::kNothing;
    DentalRAWReader& shown = Corrected() ? *corrected_ : *reader_;
    const std::vector<uint16_t>& levels = shown.Pixels();
    painted_ = Painted::kNone;
    // A display window, or a colour table of its own, is painted from the
    // levels straight into the frame, one look-up a pixel; the threshold and
    // the default renders keep the reader's grey.
    const bool windowed = !thresholded && !display_.IsDefault();
    std::vector<uint8_t> grey;
    if (windowed) {
        DisplayWindow window = display_.window;
        if (!display_.windowed)
            DisplayWindow::Make(0, shown.MaxLevel() > 0 ? shown.MaxLevel() : 1, window);
        if (coloursTable_ != display_.table || coloursWindow_ != window) {
            coloursTable_.clear();
            if (!colours_->Set(*colourTable_, window)) {
                frame_.reset();
                frameBytes_.reset();
                return Render::kNothing;
            }
            coloursTable_ = display_.table;
            coloursWindow_ = window;
        }
    } else if (thresholded) {
        shown.GetThresholded8bit(threshold_, grey);
    } else {
        shown.Get8bitImage(grey, 1);
    }
    const size_t pixels = static_cast<size_t>(shown.Width()) * static_cast<size_t>(shown.Height());
    const size_t n = !windowed ? grey.size() : levels.size() >= pixels ? pixels : 0;

    frame_.reset();
    frameBytes_.reset();
    if (n == 0)
        return Render::kNothing;
    // The toolkit counts an image's bytes in an int; such a frame (over
    // 475979 columns) is not expanded at all, rather than allocating
    // gigabytes only to be refused.
    if (n > static_cast<size_t>(INT_MAX) / 3)
        return Render::kTooLarge;
    // Three times the pixel store can be more than a large file's memory
    // allows.
    frameBytes_.reset(new (std::nothrow) unsigned char[n * 3]);
    if (!frameBytes_)
        return Render::kNothing;
    if (windowed) {
        colours_->RenderInto(levels.data(), n, frameBytes_.get());
        painted_ = Painted::kWindow;
        paintedWindow_ = coloursWindow_;
    } else {
        ExpandGreyToRgb(grey.data(), n, frameBytes_.get());
        painted_ = thresholded ? Painted::kThreshold : Painted::kFullRange;
    }
    // Saturation is the sensor's: judged on the frame as read, so a dark
    // reference that lowers a stuck pixel below the maximum leaves it red;
    // 0 is judged on the levels on show.
    const std::vector<uint16_t>& asRead = reader_ ? reader_->Pixels() : levels;
    // The red channel keeps the grey of both (255 at the maximum, 0 at 0, in
    // either render), so the PNG save and the readout, which read it, are
    // unchanged; a pixel saturated as read that the correction brought below
    // the maximum keeps its own grey there too, a darker red (228, 0, 0).
    // Through a colour table the marks take the pixel whole, pure red and
    // pure blue.
    if (markClipped_ && levels.size() >= n && asRead.size() == levels.size()) {
        unsigned char* rgb = frameBytes_.get();
        for (size_t i = 0; i < n; ++i, rgb += 3) {
            if (asRead[i] >= sensorMaximum_) {
                if (levels[i] >= sensorMaximum_ || windowed)
                    rgb[0] = 255;
                rgb[1] = 0, rgb[2] = 0;
            } else if (levels[i] == 0) {
                rgb[0] = 0, rgb[1] = 0, rgb[2] = 255;
            }
        }
    }
    frame_ =
        std::make_unique<Fl_Direct_RGB_Image>(frameBytes_.get(), shown.Width(), shown.Height(), 3);
    return Render::kMade;
}

bool ImageSession::Display(const DisplaySetting& display) {
    ColourTable table;
    if (!ColourTable::Named(display.table, table))
        return false;
    display_ = display;
    *colourTable_ = table;
    coloursTable_.clear();
    return true;
}

int ImageSession::GreyAt(size_t pixel) const {
    const DentalRAWReader* shown = Reader();
    if (!frameBytes_ || !shown)
        return 0;
    if (painted_ == Painted::kWindow && pixel < shown->Pixels().size())
        return paintedWindow_.Grey(shown->Pixels()[pixel]);
    return frameBytes_[3 * pixel];
}

bool ImageSession::Picture(std::vector<uint8_t>& out, int& channels) const {
    const DentalRAWReader* shown = Reader();
    if (!frame_ || !shown)
        return false;
    const size_t n = static_cast<size_t>(frame_->w()) * static_cast<size_t>(frame_->h());
    try {
        if (painted_ == Painted::kWindow && display_.table != "grey") {
            std::vector<uint8_t> rgb(3 * n);
            if (!colours_->RenderInto(shown->Pixels().data(), n, rgb.data()))
                return false;
            out.swap(rgb);
            channels = 3;
            return true;
        }
        std::vector<uint8_t> grey(n);
        if (painted_ == Painted::kWindow) {
            if (!paintedWindow_.Render(shown->Pixels().data(), n, grey))
                return false;
        } else {
            for (size_t i = 0; i < n; ++i)
                grey[i] = frameBytes_[3 * i];
        }
        out.swap(grey);
        channels = 1;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

namespace {

std::string Pair(int32_t lo, int32_t hi) {
    return std::to_string(lo) + "," + std::to_string(hi);
}

} // namespace

std::string ImageSession::DisplayText() const {
    if (display_.windowed)
        return Pair(display_.window.Lo(), display_.window.Hi()) +
               (display_.automatic ? " (auto, 0.35 % outside)" : "");
    if (!Reader() || Reader()->Pixels().empty())
        return "full range";
    return Pair(0, Reader()->MaxLevel() > 0 ? Reader()->MaxLevel() : 1) + " (full range)";
}

std::string ImageSession::PaintedText() const {
    switch (painted_) {
    case Painted::kNone:
        break;
    case Painted::kFullRange:
        return "full range";
    case Painted::kThreshold:
        return "threshold " + Pair(threshold_.min, threshold_.max);
    case Painted::kWindow:
        return display_.windowed ? DisplayText()
                                 : Pair(paintedWindow_.Lo(), paintedWindow_.Hi()) + " (full range)";
    }
    return "";
}

bool ImageSession::CountListNeeds(std::vector<int32_t>& counts) {
    if (countListBuilt_ && counts == listedCounts_)
        return false;
    listedCounts_ = counts;
    countListBuilt_ = true;
    return true;
}

bool ImageSession::SetReference(Kind kind, Reference held, std::string& reason) {
    if (!held)
        held = std::make_shared<const CalibrationReference>();
    try {
        const bool dark = kind == Kind::kDark;
        FlatFieldCorrection next;
        if (!next.Prepare(dark ? *held : *dark_, dark ? *flat_ : *held, reason))
            return false;
        return Install(kind, std::move(held), dark ? flat_ : dark_, std::move(next));
    } catch (const std::bad_alloc&) {
        reason = "out of memory";
        return false;
    }
}

bool ImageSession::Install(Kind kind, Reference reference, const Reference& preparedWith,
                           FlatFieldCorrection&& correction) {
    const bool dark = kind == Kind::kDark;
    if (!reference || preparedWith != (dark ? flat_ : dark_))
        return false;
    correction_ = std::move(correction);
    (dark ? dark_ : flat_) = std::move(reference);
    return true;
}

void ImageSession::OfferStore(std::vector<uint16_t>&& store) {
    if (store.capacity() > clamped_.pixels.capacity())
        clamped_.pixels.swap(store);
}

void ImageSession::ApplyCorrection() {
    notCorrected_.clear();
    shown_ = reader_.get();
    if (!correct_ || !reader_) {
        corrected_.reset();
        return;
    }
    if (!HasReferences()) {
        notCorrected_ = "no dark or flat reference chosen";
        corrected_.reset();
        return;
    }
    if (reader_->Pixels().empty()) {
        corrected_.reset();
        return;
    }
    try {
        if (!corrected_)
            corrected_ = std::make_unique<DentalRAWReader>();
        std::string reason;
        if (!correction_.Apply(reader_->Pixels(), clamped_, reason)) {
            notCorrected_ = reason;
            corrected_.reset();
            return;
        }
        if (!corrected_->Adopt(std::move(clamped_.pixels))) {
            notCorrected_ = "out of memory";
            corrected_.reset();
            return;
        }
        shown_ = corrected_.get();
    } catch (const std::bad_alloc&) {
        notCorrected_ = "out of memory";
        corrected_.reset();
    }
}

void ImageSession::Announce(Change change) const {
    for (const Listener& listener : listeners_)
        listener(change);
}

void ImageSession::SensorMaximum(uint16_t level) {
    sensorMaximum_ = level < 1 ? 1 : level;
    Announce(Change::kSensorMaximum);
}

void ImageSession::Correct(bool on) {
    correct_ = on;
    ApplyCorrection();
    Announce(Change::kCorrection);
}

void ImageSession::ShowLoaded() {
    ApplyCorrection();
    Announce(Change::kFrame);
}

void ImageSession::ReferencesChanged() {
    if (!correct_)
        return;
    ApplyCorrection();
    Announce(Change::kCorrection);
}
