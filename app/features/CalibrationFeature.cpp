#include "CalibrationFeature.h"

#include <FL/Fl.H>

#include "Bindings.h"
#include "ImageFacts.h"
#include "MeasurementsWindow.h"
#include "Paths.h"
#include "RawWriter.h"
#include "SelectionFeature.h"
#include "UserPrompts.h"
#include "WindowFeatures.h"
#include "WindowServices.h"

namespace {

const char kChooserFilter[] = " RAW Image\t*.raw\n";
const char kDarkChooserTitle[] = "Choose the dark reference frames";
const char kFlatChooserTitle[] = "Choose the flat reference frames";
const char kDarkSaveTitle[] = "Save the dark reference as RAW";
const char kFlatSaveTitle[] = "Save the flat reference as RAW";
// How often a reference being read is looked at: the progress line moves at
// this pace, and the reference is in force this long after its last frame.
const double kPollSeconds = 0.05;

} // namespace

CalibrationFeature::CalibrationFeature(WindowServices& window) : window_(window) {
    window_.Session().Subscribe([this](ImageSession::Change c) { Changed(c); });
}

CalibrationFeature::~CalibrationFeature() {
    Fl::remove_timeout(Poll, this);
}

// The line follows the clamped counts of each corrected frame.
void CalibrationFeature::Changed(ImageSession::Change) {
    window_.LinesChanged();
}

void CalibrationFeature::Lines(std::vector<std::string>& lines) const {
    const std::string line = Line();
    if (!line.empty())
        lines.push_back(line);
}

std::string CalibrationFeature::Line() const {
    if (builder_.Running())
        return std::string("Reading the ") + (builder_.Dark() ? "dark" : "flat") +
               " reference: " + std::to_string(builder_.Progress()) + " of " +
               std::to_string(builder_.Total()) + " frames" +
               (pending_ ? pending_->dark ? ", then the dark" : ", then the flat" : "") + " (" +
               KeyNameOf(&CalibrationFeature::Cancel) + " cancels)";
    const ImageSession& session = window_.Session();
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
        return ImageFacts::ReferencesText(darks, flats,
                                          KeyNameOf(&CalibrationFeature::SwitchCorrection));
    return std::string();
}

void CalibrationFeature::ChooseReference(WindowFeatures& f, int kind) {
    CalibrationFeature& c = f.calibration;
    const bool dark = kind == kDarkReference;
    std::vector<std::string> files;
    // References are mostly kept beside the captures they correct.
    if (c.window_.Prompts().ChooseFiles(dark ? kDarkChooserTitle : kFlatChooserTitle,
                                        kChooserFilter, c.window_.ChooserFolder().c_str(),
                                        files) != 0)
        return;
    if (files.empty()) {
        c.window_.Prompts().Alert("No image selected.");
        return;
    }
    // The other kind waits for the one being read rather than cancelling it;
    // a second choice of the same kind replaces the first.
    if (c.builder_.Running() && c.builder_.Dark() != dark) {
        c.pending_ = Pending{std::move(files), dark};
        c.window_.LinesChanged();
        return;
    }
    c.Start(std::move(files), dark);
}

void CalibrationFeature::Start(std::vector<std::string> files, bool dark) {
    std::string reason;
    const ImageSession::Reference& other =
        window_.Session().Held(dark ? ImageSession::Kind::kFlat : ImageSession::Kind::kDark);
    reading_ = files;
    if (!builder_.Start(std::move(files), dark, other, reason)) {
        window_.Prompts().Alert(std::string("Failed to read the ") + (dark ? "dark" : "flat") +
                                " reference:\n" + reason);
        return;
    }
    window_.LinesChanged();
    Fl::remove_timeout(Poll, this);
    Fl::add_timeout(kPollSeconds, Poll, this);
}

void CalibrationFeature::DropReference(WindowFeatures& f, int kind) {
    CalibrationFeature& c = f.calibration;
    std::string reason;
    // An empty reference always fits the other one.
    c.window_.Session().SetReference(kind == kDarkReference ? ImageSession::Kind::kDark
                                                            : ImageSession::Kind::kFlat,
                                     nullptr, reason);
    c.held_[kind].clear();
    c.window_.Session().ReferencesChanged();
    c.window_.LinesChanged();
}

void CalibrationFeature::SaveReference(WindowFeatures& f, int kind) {
    CalibrationFeature& c = f.calibration;
    const bool dark = kind == kDarkReference;
    const char* what = dark ? "dark" : "flat";
    UserPrompts& prompts = c.window_.Prompts();
    const ImageSession& session = c.window_.Session();
    const CalibrationReference& reference = dark ? session.Dark() : session.Flat();
    if (reference.FrameCount() == 0) {
        prompts.Alert(std::string("There is no ") + what + " reference to save.");
        return;
    }
    // Offered beside the image as "jaw-dark.raw", the reference of jaw.raw.
    std::string chosen;
    if (prompts.ChooseSaveFile(dark ? kDarkSaveTitle : kFlatSaveTitle, kChooserFilter,
                               c.window_.ChooserFolder().c_str(),
                               NameBeside(session.Path(), dark ? "-dark.raw" : "-flat.raw").c_str(),
                               chosen) != 0)
        return;
    if (chosen.empty()) {
        prompts.Alert("No file name given.");
        return;
    }
    c.window_.Busy(true);
    std::vector<uint16_t> mean;
    std::string error = "out of memory";
    const bool saved = reference.Mean(mean) && RawWriter::Write(chosen, mean, error);
    c.window_.Busy(false);
    if (!saved)
        prompts.Alert(std::string("Failed to save the ") + what + " reference:\n" + chosen + "\n" +
                      error);
}

void CalibrationFeature::Poll(void* data) {
    auto* self = static_cast<CalibrationFeature*>(data);
    ReferenceBuilder& builder = self->builder_;
    if (!builder.Running())
        return;
    if (!builder.Finished()) {
        self->window_.LinesChanged();
        Fl::repeat_timeout(kPollSeconds, Poll, data);
        return;
    }
    ImageSession& session = self->window_.Session();
    const bool dark = builder.Dark();
    const ImageSession::Kind kind = dark ? ImageSession::Kind::kDark : ImageSession::Kind::kFlat;
    ReferenceBuilder::Built built;
    std::string reason;
    const ReferenceBuilder::Result result = builder.Take(built, reason);
    // The other reference was dropped while the frames were read: the
    // correction the worker made no longer applies, and is made here.
    if (result == ReferenceBuilder::Result::kBuilt &&
        !session.Install(kind, built.reference, built.preparedWith, std::move(built.correction)) &&
        !session.SetReference(kind, built.reference, reason))
        reason = std::string(dark ? "the dark" : "the flat") + " reference does not fit the " +
                 (dark ? "flat" : "dark") + " one: " + reason;
    session.OfferStore(std::move(built.store));
    if (!reason.empty()) {
        self->window_.LinesChanged();
        self->window_.Prompts().Alert(std::string("Failed to read the ") +
                                      (dark ? "dark" : "flat") + " reference:\n" + reason);
    } else if (result == ReferenceBuilder::Result::kBuilt) {
        self->held_[dark ? kDarkReference : kFlatReference] = std::move(self->reading_);
        session.ReferencesChanged();
    }
    self->window_.LinesChanged();
    if (self->pending_) {
        Pending next = std::move(*self->pending_);
        self->pending_.reset();
        self->Start(std::move(next.files), next.dark);
    }
}

void CalibrationFeature::Cancel(WindowFeatures& f, int) {
    CalibrationFeature& c = f.calibration;
    if (c.builder_.Running()) {
        c.builder_.Cancel();
        c.pending_.reset();
        // The worker stops after the frame it is reading; the poll then
        // takes nothing and the line shows the references held.
        return;
    }
    SelectionFeature::Clear(f, 0);
}

// The measurements table lives only as long as the program: while it holds
// rows, Escape is taken, so that it cannot end the program and lose them.
bool CalibrationFeature::CanCancel(const WindowFeatures& f) {
    const MeasurementsWindow* table = f.selection.Measurements();
    return f.calibration.builder_.Running() || f.selection.HasSelection() ||
           (table != nullptr && !table->rows().empty());
}

void CalibrationFeature::SwitchCorrection(WindowFeatures& f, int) {
    ImageSession& session = f.calibration.window_.Session();
    session.Correct(!session.Correcting());
}
