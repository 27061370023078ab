/*
 * Places the saturated-pixel count: AddTo appends its line to the statistics when a row is free,
 * or else leaves it in stripLine_, which Lines passes to the status strip.
 */
#include "SaturationFeature.h"

#include "DentalRAWReader.h"
#include "ImageFacts.h"
#include "ImageSession.h"
#include "ThresholdInfo.h"
#include "WindowServices.h"

void SaturationFeature::AddTo(std::string& statistics, uint32_t shownCount) {
    stripLine_.clear();
    const ImageSession& session = window_.Session();
    const uint16_t maximum = session.SensorMaximum();
    const uint32_t saturated =
        session.Corrected()
            ? ImageFacts::Of(*session.RawReader(), ThresholdInfo(), maximum).saturatedPixels
            : shownCount;
    if (saturated == 0 || statistics.empty())
        return;
    const std::string line = "Saturated pixels = " + std::to_string(saturated) + " ( at or above " +
                             std::to_string(maximum) + " )";
    // A newline in the last character adds no row: "a\nb\n" counts 2 rows and takes the line,
    // while "a\nb\nc" counts 3 and leaves the line to the strip.
    size_t rows = 1;
    for (size_t i = 0; i + 1 < statistics.size(); ++i)
        rows += statistics[i] == '\n';
    if (rows < kStatisticsRows)
        statistics += (statistics.back() == '\n' ? "" : "\n") + line;
    else
        stripLine_ = line;
}

void SaturationFeature::Lines(std::vector<std::string>& lines) const {
    if (!stripLine_.empty())
        lines.push_back(stripLine_);
}
