#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Feature.h"

class WindowServices;

// The count of saturated pixels: those of the file as read at or above the
// session's sensor maximum, so a corrected frame, which moves the levels a
// sensor clipped at, counts what the sensor gave. The count goes under the
// statistics while their box has a row free, else on the status strip.
class SaturationFeature : public Feature {
public:
    explicit SaturationFeature(WindowServices& window) : window_(window) {}

    // `statistics` is the statistics box's text of the image on show and
    // `shownCount` its saturated count (of the image on show, as read or
    // corrected). Adds "Saturated pixels = N ( at or above L )" to it when N
    // is not zero and the box has a row free (with no threshold line:
    // "Pixels count ..." and "Image levels ..." leave the third row); the
    // strip takes the line otherwise.
    void AddTo(std::string& statistics, uint32_t shownCount);
    // The count's line while the statistics hold no room for it.
    void Lines(std::vector<std::string>& lines) const override;

private:
    // The rows the statistics box shows above its strip (three rows of
    // Courier 11 in the window's layout).
    static constexpr size_t kStatisticsRows = 3;

    WindowServices& window_;
    std::string stripLine_;
};
