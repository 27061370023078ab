#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ImageRegion.h"
#include "PixelSpan.h"

// Level profiles sampled as ImageJ 1.53's Analyze > Plot Profile samples a
// 16-bit image: the means across a rectangle and the levels along a straight
// line. Every function gives an empty vector for an empty image, for a region
// or line it cannot serve (said at each) and when memory runs out.
class Profiles {
public:
    // The longest line a command line may name, in pixels, before any image
    // is read: some 47 times the diagonal of the widest image a reader loads
    // (2^31 pixels in 1504 rows). A profile is held to LongestLine(image).
    static constexpr double kMaxLineLength = 67108864.0;

    // The mean level of each column of `region` over its rows, left to right:
    // one value per column of the region clipped to the image (ImageJ gives
    // NaN for the columns outside; they are left out here). Empty when the
    // region shares no pixel with the image.
    static std::vector<double> ColumnProfile(const PixelSpan& image, const ImageRegion& region);
    // The mean level of each row of `region` over its columns, top to bottom,
    // as ImageJ's profile of a rectangle with Alt held ("vertical profile").
    static std::vector<double> RowProfile(const PixelSpan& image, const ImageRegion& region);

    // The levels along the line from (x1, y1) to (x2, y2), in the coordinates
    // of InterpolatedLevel: n = round(length) equal steps from the first end,
    // n + 1 samples, each the interpolated level where it falls. Whole-number
    // ends are taken as they are, not moved by half a pixel: (0, 0) to (4, 0)
    // gives the levels of pixels 0 to 4 of row 0. The steps are added up one
    // after another, as ImageJ does, so the last sample can miss the far end
    // in the last bits. As in ImageJ, a horizontal line whose n equals the
    // image's width, or a vertical one whose n equals its height, stops one
    // step short with n samples: (0, 5) to (8, 5) on an 8-column image gives
    // the 8 levels of row 5. Empty when a coordinate is not finite or the line
    // is longer than LongestLine(image).
    static std::vector<double> LineProfile(const PixelSpan& image, double x1, double y1, double x2,
                                           double y2);
    // The longest line LineProfile samples on `image`: its diagonal,
    // sqrt(width^2 + height^2), 2502.40... for 2000 x 1504 (0 for an empty
    // image). A line between two points of the image's pixels is never longer;
    // a longer one has samples beyond the image, where there are no levels
    // (a line of kMaxLineLength would be 512 MiB of them).
    static double LongestLine(const PixelSpan& image);

    enum class Format { kCsv, kTabs };
    // A profile as text, one "index,value" line per sample (a tab in place
    // of the comma for kTabs), the first sample at index `first`; kCsv
    // begins with the header line "index,value". Values are written in full,
    // as the shortest fixed decimal that reads back to the same double:
    // {1144.5, 0.1} from 7 gives "index,value\n7,1144.5\n8,0.1\n".
    static std::string Table(const std::vector<double>& values, int64_t first, Format format);

    // The bilinear level at (x, y), where (column, row) is the middle of that
    // pixel: (2, 3) is the level of pixel (2, 3) and (2.25, 3) is a quarter
    // of the way to pixel (3, 3). A point less than one pixel outside
    // (-1 <= x < width, -1 <= y < height) takes its missing neighbours from
    // the nearest edge pixel; one further out is 0. On an 8-column row of
    // levels 100, 110, ... 170, x = 6.5 gives 165, x = 7.5 and x = 7.99 give
    // 170 (the last column's level), x = -0.5 gives 100 and x = 8 gives 0.
    // An empty image gives 0.
    static double InterpolatedLevel(const PixelSpan& image, double x, double y);
};
