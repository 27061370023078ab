#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ImageRegion.h"
#include "PixelSpan.h"

// A straight edge tilted a few degrees from a column or a row, found in a
// region of an image: its direction, the line through it and which side is
// bright. The region's levels are kept seen with the edge upright, so that
// the analyses after it (EdgeMtf) need not know its direction.
class SlantedEdge {
public:
    // The edge's own direction: a vertical edge divides left from right.
    enum class Direction { kVertical, kHorizontal };

    // The tilts the method supports, in degrees from the column or row. Below
    // the least, too few sub-pixel phases fall in a region of usual height;
    // above the most, the pixel aperture along the normal is no longer close
    // to the one along the axis.
    static constexpr double kMinAngleDegrees = 1.0;
    static constexpr double kMaxAngleDegrees = 10.0;
    // The smallest region: pixels across the edge and along it.
    static constexpr int32_t kMinAcross = 16;
    static constexpr int32_t kMinAlong = 16;
    // The contrast between the sides must be this many times the noise
    // (the levels' SD along the edge) for the edge's position to mean much.
    static constexpr double kMinContrastToNoise = 5.0;

    ImageRegion region; // the region measured, clipped to the image
    Direction direction = Direction::kVertical;
    // +1 when the levels rise across the edge (left to right for a vertical
    // edge, top to bottom for a horizontal one), -1 when they fall.
    int polarity = 1;
    // The edge's line in the region's upright frame: the position across
    // (the column of a vertical edge, from the region's left column, pixel
    // centres at whole numbers) is offset + slope * along (the row from the
    // region's top row). In image terms a vertical edge runs through
    // x = region.x + offset + slope * (y - region.y), a horizontal one
    // through y = region.y + offset + slope * (x - region.x).
    double offset = 0;
    double slope = 0;
    // atan(slope) in degrees: positive when a vertical edge moves right
    // going down, or a horizontal one moves down going right.
    double angleDegrees = 0;
    int32_t rowsFitted = 0; // lines along the edge whose centroid the fit used

    int32_t across = 0;         // the upright region's width
    int32_t along = 0;          // and height
    std::vector<double> levels; // along x across, row-major: the region upright

    // Finds the edge in `region` of `image` (clipped to it). The position on
    // each line across the edge is the centroid of the levels' differences,
    // first over the whole line, then over centroidHalfWidth pixels either
    // side of the first fit; a least-squares line through them gives the
    // angle. False, with `reason` set for the user and `out` untouched, when
    // the region misses the image or is smaller than kMinAcross x kMinAlong,
    // when it holds no edge (flat, or contrast below kMinContrastToNoise), when
    // the tilt lies outside kMinAngleDegrees .. kMaxAngleDegrees or moves the
    // edge by less than a pixel over the region, and when memory runs out.
    static bool Find(const PixelSpan& image, const ImageRegion& region, double centroidHalfWidth,
                     SlantedEdge& out, std::string& reason);

    double Level(int32_t acrossIndex, int32_t alongIndex) const {
        return levels[static_cast<size_t>(alongIndex) * static_cast<size_t>(across) +
                      static_cast<size_t>(acrossIndex)];
    }
    // The edge's position across on the line `alongIndex`.
    double PositionAt(double alongIndex) const { return offset + slope * alongIndex; }
};
