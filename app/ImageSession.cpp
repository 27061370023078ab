#include "ImageSession.h"

#include <climits>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include <FL/Fl_Image.H>

#include "DentalRAWReader.h"
#include "Fl_Direct_RGB_Image.h"
#include "RenderKernels.h"

ImageSession::ImageSession()
    : dark_(std::make_shared<const CalibrationReference>()),
      flat_(std::make_shared<const CalibrationReference>()) {}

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
    std::vector<uint8_t> grey;
    if (thresholded)
        shown.GetThresholded8bit(threshold_, grey);
    else
        shown.Get8bitImage(grey, 1);

    frame_.reset();
    frameBytes_.reset();
    if (grey.empty())
        return Render::kNothing;
    // The toolkit counts an image's bytes in an int; such a frame (over
    // 475979 columns) is not expanded at all, rather than allocating
    // gigabytes only to be refused.
    if (grey.size() > static_cast<size_t>(INT_MAX) / 3)
        return Render::kTooLarge;
    // Three times the pixel store can be more than a large file's memory
    // allows.
    frameBytes_.reset(new (std::nothrow) unsigned char[grey.size() * 3]);
    if (!frameBytes_)
        return Render::kNothing;
    ExpandGreyToRgb(grey.data(), grey.size(), frameBytes_.get());
    const std::vector<uint16_t>& levels = shown.Pixels();
    // Saturation is the sensor's: judged on the frame as read, so a dark
    // reference that lowers a stuck pixel below the maximum leaves it red;
    // 0 is judged on the levels on show.
    const std::vector<uint16_t>& asRead = reader_ ? reader_->Pixels() : levels;
    // The red channel keeps the grey of both (255 at the maximum, 0 at 0, in
    // either render), so the PNG save and the readout, which read it, are
    // unchanged; a pixel saturated as read that the correction brought below
    // the maximum keeps its own grey there too, a darker red (228, 0, 0).
    if (markClipped_ && levels.size() == grey.size() && asRead.size() == levels.size()) {
        unsigned char* rgb = frameBytes_.get();
        for (size_t i = 0; i < levels.size(); ++i, rgb += 3) {
            if (asRead[i] >= sensorMaximum_) {
                if (levels[i] >= sensorMaximum_)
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
