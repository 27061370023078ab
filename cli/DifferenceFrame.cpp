/*
 * Loads the frame B that is subtracted from each file, once, through the calibration, and turns
 * difference statistics into the five fields that end a record. Load builds into a local reader
 * and moves it into reader_ only after every check passes. A failed Load therefore keeps any
 * earlier frame, and Span stays empty until some Load succeeds.
 */
#include "DifferenceFrame.h"

#include <new>

#include "Calibration.h"
#include "DentalRAWReader.h"
#include "MeasurementRow.h"

DifferenceFrame::DifferenceFrame() = default;
DifferenceFrame::~DifferenceFrame() = default;

bool DifferenceFrame::Load(const std::string& path, const Calibration& calibration,
                           std::string& error) {
    try {
        auto reader = std::make_unique<DentalRAWReader>();
        CorrectedFrame frame;
        std::string reason;
        if (!calibration.Load(path, *reader, frame, reason)) {
            error = path + ": " + reason;
            return false;
        }
        // A frame that loads but has no whole row is refused here, so Span is never empty after a
        // successful Load.
        if (PixelSpan::Of(*reader).empty()) {
            error = path + ": no whole row of pixels (an image has 1504 rows)";
            return false;
        }
        reader_ = std::move(reader);
        path_ = path;
        return true;
    } catch (const std::bad_alloc&) {
        error = path + ": out of memory";
        return false;
    }
}

PixelSpan DifferenceFrame::Span() const {
    return reader_ ? PixelSpan::Of(*reader_) : PixelSpan();
}

std::vector<ImageFacts::Field> DifferenceFrame::Fields(const FrameDifference::Statistics* s) {
    const char* names[] = {"difference_n", "difference_mean", "difference_sd", "difference_min",
                           "difference_max"};
    std::vector<ImageFacts::Field> fields;
    for (const char* name : names)
        fields.push_back(ImageFacts::Field{name, ImageFacts::Field::kAbsent, ""});
    // Every field starts absent, so null or empty statistics still give the same five names, only
    // without values.
    if (!s || s->empty())
        return fields;
    // The values are in the same order as `names`; mean and sd are formatted by
    // MeasurementRow::Figure, the others by std::to_string.
    const std::string values[] = {std::to_string(s->n), MeasurementRow::Figure(s->mean),
                                  MeasurementRow::Figure(s->sd), std::to_string(s->min),
                                  std::to_string(s->max)};
    for (size_t i = 0; i < fields.size(); ++i) {
        fields[i].kind = ImageFacts::Field::kNumber;
        fields[i].text = values[i];
    }
    return fields;
}
