#pragma once

#include <array>

#include "ImageOverlay.h"

// Several overlays over one picture, drawn in layer order, so the defect
// marks and the uniformity tiles lie under the selection's outline and all
// show; the colour bar lies over them all, in its corner.
class OverlayLayers : public ImageOverlay {
public:
    enum Layer { kDefects, kUniformity, kSelection, kColourBar, kLayers };

    // Null empties the layer. Not owned.
    void layer(Layer l, const ImageOverlay* o) { layers_[l] = o; }
    const ImageOverlay* layer(Layer l) const { return layers_[l]; }

    void DrawOverlay(const ImageToScreen& map) const override {
        for (const ImageOverlay* o : layers_)
            if (o != nullptr)
                o->DrawOverlay(map);
    }

private:
    std::array<const ImageOverlay*, kLayers> layers_{};
};
