#include "PixelSpan.h"

#include "DentalRAWReader.h"

PixelSpan PixelSpan::Of(const DentalRAWReader& reader) {
    PixelSpan span;
    span.levels = reader.PixelData();
    if (span.levels != nullptr) {
        span.width = reader.Width();
        span.height = reader.Height();
    }
    return span;
}
