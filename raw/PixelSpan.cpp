#include "PixelSpan.h"

#include <vector>

#include "DentalRAWReader.h"

PixelSpan PixelSpan::Of(const DentalRAWReader& reader) {
    PixelSpan span;
    const std::vector<uint16_t>& pixels = reader.Pixels();
    // The width is kept from an earlier image when a load leaves no pixels,
    // so the store's own size decides.
    const size_t whole = static_cast<size_t>(reader.Width()) * static_cast<size_t>(reader.Height());
    if (!pixels.empty() && whole > 0 && pixels.size() >= whole) {
        span.levels = pixels.data();
        span.width = reader.Width();
        span.height = reader.Height();
    }
    return span;
}
