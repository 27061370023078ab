/*
 * Tests SlantedEdge::Find on synthetic edge targets. The line fitted inside a region must match
 * the drawn line in both orientations once the region's start is added back. Regions without a
 * usable edge must be refused with a reason that names why, and they must leave the output object
 * unchanged.
 */
#include "SlantedEdge.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QualityTargets.h"

namespace {

// The line found in a region away from the image's corner, read back in
// image coordinates, runs where the target drew it.
TEST(SlantedEdge, FindsTheLineInImageCoordinates) {
    for (const bool vertical : {true, false}) {
        EdgeTarget target;
        target.vertical = vertical;
        // The image and region sizes swap with the orientation, so across is 200 and along is 600
        // in both passes.
        target.width = vertical ? 300 : 700;
        target.height = vertical ? 700 : 300;
        target.angleDegrees = 5;
        const std::vector<uint16_t> levels = QualityTargets::Edge(target);
        const PixelSpan image{levels.data(), target.width, target.height};
        const ImageRegion region =
            vertical ? ImageRegion{50, 40, 200, 600} : ImageRegion{40, 50, 600, 200};
        SlantedEdge edge;
        std::string reason;
        ASSERT_TRUE(SlantedEdge::Find(image, region, 8, edge, reason)) << reason;
        const double tan5 = std::tan(5 * 3.14159265358979323846 / 180);
        // At the along coordinate `s` (image row of a vertical edge, column
        // of a horizontal one) the target's line lies at this position across.
        const double centreAcross = ((vertical ? target.width : target.height) - 1) / 2.0 + 0.3;
        const double centreAlong = ((vertical ? target.height : target.width) - 1) / 2.0;
        const int32_t acrossStart = vertical ? region.x : region.y;
        const int32_t alongStart = vertical ? region.y : region.x;
        // PositionAt takes an along coordinate relative to the region and returns an across
        // position relative to it, so both region starts are applied. For a vertical edge at s =
        // 100, the truth is 149.8 + (100 - 349.5) x 0.0875, about 127.97.
        for (const double s : {100.0, 300.0, 500.0}) {
            const double truth = centreAcross + (s - centreAlong) * tan5;
            EXPECT_NEAR(acrossStart + edge.PositionAt(s - alongStart), truth, 0.02)
                << (vertical ? "vertical" : "horizontal") << " at " << s;
        }
        EXPECT_EQ(edge.across, 200);
        EXPECT_EQ(edge.along, 600);
        // Nearly all of the 600 rows along the edge must take part in the fit.
        EXPECT_GE(edge.rowsFitted, 590);
    }
}

struct Refusal {
    const char* name;
    EdgeTarget target;
    ImageRegion region;
    const char* reasonPart;
};

EdgeTarget Tilted(double degrees) {
    EdgeTarget t;
    t.angleDegrees = degrees;
    return t;
}

EdgeTarget Flat(double noiseSd) {
    EdgeTarget t;
    // Setting high equal to low leaves no step, so only the noise, if any, varies.
    t.high = t.low;
    t.noiseSd = noiseSd;
    return t;
}

// Every region the method cannot serve is refused with the reason.
TEST(SlantedEdge, RefusesWhatHoldsNoUsableEdge) {
    const Refusal cases[] = {
        {"outside", EdgeTarget{}, ImageRegion{500, 0, 10, 10}, "outside the image"},
        {"too small", EdgeTarget{}, ImageRegion{90, 90, 15, 40}, "too small"},
        {"flat", Flat(0), ImageRegion{0, 0, 200, 600}, "no edge"},
        {"only noise", Flat(30), ImageRegion{0, 0, 200, 600}, "no edge"},
        {"square to the column", Tilted(0), ImageRegion{0, 0, 200, 600}, "angle"},
        {"half a degree", Tilted(0.5), ImageRegion{0, 0, 200, 600}, "angle"},
        {"fifteen degrees", Tilted(15), ImageRegion{0, 0, 200, 600}, "angle"},
        {"short for its tilt", Tilted(2), ImageRegion{0, 290, 200, 20}, "less than a pixel"},
    };
    for (const Refusal& c : cases) {
        const std::vector<uint16_t> levels = QualityTargets::Edge(c.target);
        const PixelSpan image{levels.data(), c.target.width, c.target.height};
        SlantedEdge edge;
        // This sentinel shows that a refusal writes nothing into edge.
        edge.offset = 123;
        std::string reason;
        EXPECT_FALSE(SlantedEdge::Find(image, c.region, 8, edge, reason)) << c.name;
        EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << c.name << ": " << reason;
        EXPECT_EQ(edge.offset, 123) << c.name;
    }
}

} // namespace
