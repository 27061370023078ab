#pragma once

#include <cstdint>
#include <vector>

#include <FL/Enumerations.H>

#include "DefectMap.h"
#include "ImageOverlay.h"

// The defect pixels of a DefectMap drawn over the picture, each in its
// class's colour. Every defect covers at least one screen pixel, so at a
// zoom below 1:1 none is sampled away: at 0.4 image column 10 fills the one
// window column X(10) even though column 11 starts there too.
class DefectOverlay : public ImageOverlay {
public:
    // The colour of a class; none of them is a grey, so no level of the
    // picture can be taken for a mark.
    static Fl_Color ColorOf(DefectClass c);

    // Takes the defects of `map`; a map not built shows nothing.
    void Show(const DefectMap& map);
    void Clear();
    bool Empty() const { return defects_.empty(); }

    void DrawOverlay(const ImageToScreen& map) const override;

private:
    struct Defect {
        int32_t x;
        int32_t y;
        DefectClass c;
    };
    std::vector<Defect> defects_;
};
