#pragma once

#include "ImageToScreen.h"

// Something drawn over the picture by the viewer, after the picture and
// clipped to its visible part.
class ImageOverlay {
public:
    virtual ~ImageOverlay() = default;
    virtual void DrawOverlay(const ImageToScreen& map) const = 0;
};
