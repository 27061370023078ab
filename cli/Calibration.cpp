/*
 * Holds the dark and flat references and applies them to each loaded file. Build averages
 * reference files, or Adopt copies given references; either one then prepares the
 * FlatFieldCorrection from dark_ and flat_. Load reads each file whole and, when a reference is
 * held, replaces the reader's pixels with the corrected frame. RecordFields and WriteSummary
 * report frame counts and clamp counts. Running out of memory is caught and turned into an error
 * string or a failed outcome.
 */
#include "Calibration.h"

#include <new>
#include <utility>

#include "DentalRAWReader.h"

namespace {

// A number field holding `n` in decimal.
ImageFacts::Field NumberField(const char* name, long long n) {
    return ImageFacts::Field{name, ImageFacts::Field::kNumber, std::to_string(n)};
}

} // namespace

// One frame at a time is held besides the sums, so a reference of many
// frames costs the memory of two. A frame that does not fit the others is a
// wrong command line; one that does not load is a failed file.
Calibration::Outcome Calibration::Build(const std::vector<std::string>& darks,
                                        const std::vector<std::string>& flats, std::string& error) {
    try {
        // The file lists are recorded before any load, so they are kept even when Build fails.
        darkFiles_ = darks;
        flatFiles_ = flats;
        // One reader is reused for every reference frame.
        DentalRAWReader reader;
        const struct {
            const char* option;
            const std::vector<std::string>& files;
            CalibrationReference& reference;
        } sets[] = {{"--dark", darks, dark_}, {"--flat", flats, flat_}};
        for (const auto& set : sets) {
            for (const std::string& file : set.files) {
                std::string reason;
                if (!CalibrationReference::LoadWhole(file, reader, reason)) {
                    error = std::string(set.option) + " " + file + ": " + reason;
                    return Outcome::kFailed;
                }
                // Read before Add so a size mismatch can be told apart: 0 means this is the set's
                // first frame.
                const int32_t held = set.reference.Width();
                if (!set.reference.Add(reader.Pixels(), reason)) {
                    error = std::string(set.option) + " " + file + ": " + reason;
                    // A mismatch only when both widths are known and differ; any other refusal by
                    // Add is kFailed.
                    const bool otherWidth =
                        held != 0 && reader.Width() != 0 && reader.Width() != held;
                    return otherWidth ? Outcome::kMismatch : Outcome::kFailed;
                }
            }
        }
        std::string reason;
        if (!correction_.Prepare(dark_, flat_, reason)) {
            error = "--dark and --flat: " + reason;
            // Prepare's reason is matched against the literal "out of memory": that is a failed
            // run, and any other reason is treated as a mismatch between dark and flat.
            return reason == "out of memory" ? Outcome::kFailed : Outcome::kMismatch;
        }
        return Outcome::kReady;
    } catch (const std::bad_alloc&) {
        error = "--dark and --flat: out of memory";
        return Outcome::kFailed;
    }
}

bool Calibration::Adopt(const CalibrationReference& dark, const CalibrationReference& flat,
                        const std::vector<std::string>& darks,
                        const std::vector<std::string>& flats, std::string& error) {
    try {
        // These copies may throw bad_alloc, which the handler below catches.
        dark_ = dark;
        flat_ = flat;
        darkFiles_ = darks;
        flatFiles_ = flats;
        std::string reason;
        if (correction_.Prepare(dark_, flat_, reason))
            return true;
        error = "the dark and flat references: " + reason;
    } catch (const std::bad_alloc&) {
        error = "the dark and flat references: out of memory";
    }
    // Reset on every failure so Active() is false; dark_, flat_ and the file lists still hold the
    // copies.
    correction_ = FlatFieldCorrection();
    return false;
}

bool Calibration::Load(const std::string& path, DentalRAWReader& reader, CorrectedFrame& frame,
                       std::string& error, std::vector<uint16_t>* raw) const {
    try {
        // Emptied first so that levels from a previous file never remain, whether the load fails
        // or no correction applies.
        if (raw)
            raw->clear();
        if (!CalibrationReference::LoadWhole(path, reader, error))
            return false;
        // With no reference held, the reader's pixels are used as loaded.
        if (!Active())
            return true;
        if (!correction_.Apply(reader.Pixels(), frame, error))
            return false;
        if (raw)
            raw->assign(reader.Pixels().begin(),
                        reader.Pixels().begin() + static_cast<std::ptrdiff_t>(frame.pixels.size()));
        if (!reader.Adopt(std::move(frame.pixels))) {
            error = "out of memory";
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return false;
    }
}

// The same four names in the same order with or without a frame, so the header and every record
// agree.
std::vector<ImageFacts::Field> Calibration::RecordFields(const CorrectedFrame* frame) const {
    std::vector<ImageFacts::Field> fields;
    if (!Active())
        return fields;
    fields.push_back(NumberField("dark_frames", dark_.FrameCount()));
    fields.push_back(NumberField("flat_frames", flat_.FrameCount()));
    if (frame) {
        fields.push_back(NumberField("clamped_low", frame->clampedLow));
        fields.push_back(NumberField("clamped_high", frame->clampedHigh));
    } else {
        fields.push_back(ImageFacts::Field{"clamped_low", ImageFacts::Field::kAbsent, ""});
        fields.push_back(ImageFacts::Field{"clamped_high", ImageFacts::Field::kAbsent, ""});
    }
    return fields;
}

bool Calibration::WriteSummary(std::FILE* out, ImageFacts::Format format,
                               std::vector<ImageFacts::Field> fields, const CorrectedFrame* frame,
                               std::string& error) const {
    // Appended after the caller's fields; `fields` is taken by value, so the caller's vector is
    // unchanged.
    for (ImageFacts::Field& f : RecordFields(frame))
        fields.push_back(std::move(f));
    // The header and the single record are joined into one text and sent in one write.
    const std::string text =
        ImageFacts::HeaderOf(format, fields) + ImageFacts::RecordOf(format, fields);
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
        error = "cannot write the record";
        return false;
    }
    return true;
}
