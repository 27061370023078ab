/*
 * Implements a two-frame temporal noise measurement. Both files are loaded through the
 * calibration, stopping at the first that fails, and TemporalNoise::Measure runs over the given
 * region or the whole frames. The result is written as one summary record, with the correction's
 * clamp counts summed over the two frames.
 */
#include "NoiseCommand.h"

#include <new>
#include <utility>
#include <vector>

#include "Calibration.h"
#include "DentalRAWReader.h"
#include "MeasurementRow.h"
#include "TemporalNoise.h"

namespace {

// Makes a number field from text already formatted by the caller, such as to_string or
// MeasurementRow::Figure.
ImageFacts::Field Number(const char* name, const std::string& text) {
    return ImageFacts::Field{name, ImageFacts::Field::kNumber, text};
}

} // namespace

bool NoiseCommand::Run(const std::string& a, const std::string& b,
                       const std::optional<ImageRegion>& region, const Calibration& calibration,
                       ImageFacts::Format format, std::FILE* out, std::string& error) {
    try {
        DentalRAWReader readers[2];
        CorrectedFrame frames[2];
        const std::string* paths[2] = {&a, &b};
        std::string reason;
        for (int i = 0; i < 2; ++i) {
            if (!calibration.Load(*paths[i], readers[i], frames[i], reason)) {
                // The error names whichever of the two files failed to load.
                error = *paths[i] + ": " + reason;
                return false;
            }
        }
        TemporalNoise::Result noise;
        const bool measured =
            region
                ? TemporalNoise::Measure(readers[0].Pixels(), readers[1].Pixels(), region->x,
                                         region->y, region->width, region->height, noise, reason)
                : TemporalNoise::Measure(readers[0].Pixels(), readers[1].Pixels(), noise, reason);
        if (!measured) {
            // A measurement failure concerns both files, so both names are given.
            error = a + " and " + b + ": " + reason;
            return false;
        }
        std::vector<ImageFacts::Field> fields = {
            ImageFacts::Field{"path_a", ImageFacts::Field::kText, a},
            ImageFacts::Field{"path_b", ImageFacts::Field::kText, b},
            Number("x", std::to_string(noise.x)),
            Number("y", std::to_string(noise.y)),
            Number("width", std::to_string(noise.w)),
            Number("height", std::to_string(noise.h)),
            Number("n", std::to_string(noise.n)),
            Number("mean", MeasurementRow::Figure(noise.mean)),
            noise.sigmaTemporal
                ? Number("sigma_temporal", MeasurementRow::Figure(*noise.sigmaTemporal))
                : ImageFacts::Field{"sigma_temporal", ImageFacts::Field::kAbsent, ""},
            Number("mean_difference", MeasurementRow::Figure(noise.meanDifference)),
        };
        CorrectedFrame both;
        // Clamped counts are added so the correction's fields cover both frames. For example, 3
        // low in A and 2 low in B report 5.
        both.clampedLow = frames[0].clampedLow + frames[1].clampedLow;
        both.clampedHigh = frames[0].clampedHigh + frames[1].clampedHigh;
        return calibration.WriteSummary(out, format, std::move(fields), &both, error);
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return false;
    }
}
