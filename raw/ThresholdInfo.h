#pragma once

#include <cstdint>

// A threshold window: the band of grey levels around the dominant histogram
// peak. A non-zero `time` marks the record as holding a window; users clear
// the whole record when a detection fails.
struct ThresholdInfo {
    int32_t time = 0;       // when the window was detected (low 32 bits of time())
    uint16_t peak = 0;      // grey level of the histogram peak
    uint16_t wide = 0;      // max - min
    uint16_t min = 0;       // lower bound, a grey level
    uint16_t max = 0;       // upper bound, a grey level
    uint32_t peakcount = 0; // largest count met on the walks away from the peak; only ever raised
};
