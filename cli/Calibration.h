#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "CalibrationReference.h"
#include "FlatFieldCorrection.h"
#include "ImageFacts.h"

class DentalRAWReader;

// The dark and flat references of a command line (--dark, --flat), and the
// loading of a file corrected by them, so that every command works on the
// corrected frame as it would on the file.
class Calibration {
public:
    enum class Outcome {
        kReady,    // references built (or none given)
        kFailed,   // a reference file did not load whole: exit 1
        kMismatch, // the reference frames differ in size among themselves: exit 2
    };

    // Averages the frames of `darks` and of `flats`. On anything but kReady
    // `error` says which option and file, and why.
    Outcome Build(const std::vector<std::string>& darks, const std::vector<std::string>& flats,
                  std::string& error);

    // Copies of `dark` and `flat` (either may hold no frame) as the
    // references, as though Build had averaged `darks` and `flats` into
    // them: a window hands over what it holds. False, with `error` set and
    // nothing active, when the two differ in size or memory runs out.
    bool Adopt(const CalibrationReference& dark, const CalibrationReference& flat,
               const std::vector<std::string>& darks, const std::vector<std::string>& flats,
               std::string& error);

    // The files Build read, in the order given: a command never writes over
    // them.
    const std::vector<std::string>& DarkFiles() const { return darkFiles_; }
    const std::vector<std::string>& FlatFiles() const { return flatFiles_; }

    // A dark or a flat is held.
    bool Active() const { return correction_.HasDark() || correction_.HasFlat(); }
    const FlatFieldCorrection& Correction() const { return correction_; }

    // Loads the file at `path` into `reader` and, when Active(), puts the
    // corrected frame in its place (`frame` is the worker's scratch store and
    // ends with the clamped and saturated counts) and, when `raw` is given,
    // the image's levels as read in `raw`, on which saturation is judged
    // (`raw` is emptied when not Active()). False, with `error` set, when
    // the file does not load whole, or its width differs from the
    // references'. Throws nothing.
    bool Load(const std::string& path, DentalRAWReader& reader, CorrectedFrame& frame,
              std::string& error, std::vector<uint16_t>* raw = nullptr) const;

    // The fields a record of a corrected frame ends with: dark_frames,
    // flat_frames, clamped_low, clamped_high; absent values when `frame` is
    // null. Empty when not Active().
    std::vector<ImageFacts::Field> RecordFields(const CorrectedFrame* frame) const;
    // Writes the one record of a command's summary to `out`: `fields`, then
    // RecordFields(frame), after the CSV header; flushed. False, with `error`
    // "cannot write the record", when the stream refuses it.
    bool WriteSummary(std::FILE* out, ImageFacts::Format format,
                      std::vector<ImageFacts::Field> fields, const CorrectedFrame* frame,
                      std::string& error) const;

private:
    std::vector<std::string> darkFiles_;
    std::vector<std::string> flatFiles_;
    CalibrationReference dark_;
    CalibrationReference flat_;
    FlatFieldCorrection correction_;
};
