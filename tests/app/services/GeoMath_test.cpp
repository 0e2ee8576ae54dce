#include <gtest/gtest.h>

#include "app/services/GeoMath.h"

namespace stage2d {
namespace {

TEST(GeoMath, ShiftAppliesInsideTheBoxOnly) {
    const GeoPoint beijing = shiftToChinaGrid({116.397, 39.908});
    EXPECT_NEAR(beijing.longitude, 116.40324, 5e-5);
    EXPECT_NEAR(beijing.latitude, 39.90940, 5e-5);

    const GeoPoint paris = shiftToChinaGrid({2.35, 48.85});
    EXPECT_EQ(paris.longitude, 2.35);
    EXPECT_EQ(paris.latitude, 48.85);

    // The bounds belong to the box; just beyond them nothing moves.
    const GeoPoint corner = shiftToChinaGrid({72.004, 0.8293});
    EXPECT_NE(corner.longitude, 72.004);
    EXPECT_NE(corner.latitude, 0.8293);
    const GeoPoint outside = shiftToChinaGrid({72.0039, 0.8293});
    EXPECT_EQ(outside.longitude, 72.0039);

    const GeoPoint origin = shiftToChinaGrid({0, 0});
    EXPECT_EQ(origin.longitude, 0);
    EXPECT_EQ(origin.latitude, 0);
}

TEST(GeoMath, GreatCircleDistance) {
    EXPECT_EQ(greatCircleDistance({116.4, 39.9}, {116.4, 39.9}), 0.0);
    // One degree along a meridian: 2 pi R / 360.
    EXPECT_NEAR(greatCircleDistance({10, 45}, {10, 46}), 111319.49, 0.01);
    // Longitude comes first: one degree of longitude on the equator is as long.
    EXPECT_NEAR(greatCircleDistance({0, 0}, {1, 0}), 111319.49, 0.01);
    // Half way round the globe.
    EXPECT_NEAR(greatCircleDistance({0, 0}, {180, 0}), 6378137.0 * 3.141592653589793, 1e-3);
}

}  // namespace
}  // namespace stage2d
