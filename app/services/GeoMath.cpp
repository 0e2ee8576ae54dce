/*
 * Shifts points inside a fixed box onto a map grid and measures distances on a sphere. The two
 * calculations share no mutable state, so order and thread do not matter. The shift derives
 * offsets in metres from the position relative to longitude 105, latitude 35, then converts them
 * to degrees on an ellipsoid.
 */
#include "app/services/GeoMath.h"

#include <cmath>
#include <numbers>

namespace stage2d {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kEccentricitySquared = 0.00669342162296594323;
constexpr double kGridSemiMajorAxis = 6378245.0;
constexpr double kGridMeridianFactor = 6335552.717000426;  // a (1 - e^2)
constexpr double kEarthRadius = 6378137.0;

bool insideChina(GeoPoint point) {
    return point.longitude >= 72.004 && point.longitude <= 137.8347 && point.latitude >= 0.8293 &&
           point.latitude <= 55.8271;
}

double radians(double degrees) { return degrees * kPi / 180.0; }

}  // namespace

GeoPoint shiftToChinaGrid(GeoPoint point) {
    if (!insideChina(point)) return point;
    const double x = point.longitude - 105.0;
    const double y = point.latitude - 35.0;
    const double wave = (20.0 * std::sin(6.0 * kPi * x) + 20.0 * std::sin(2.0 * kPi * x)) * 2.0 / 3.0;
    double dLat = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x)) + wave +
                  (20.0 * std::sin(kPi * y) + 40.0 * std::sin(kPi * y / 3.0)) * 2.0 / 3.0 +
                  (160.0 * std::sin(kPi * y / 12.0) + 320.0 * std::sin(kPi * y / 30.0)) * 2.0 / 3.0;
    double dLon = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::fabs(x)) + wave +
                  (20.0 * std::sin(kPi * x) + 40.0 * std::sin(kPi * x / 3.0)) * 2.0 / 3.0 +
                  (150.0 * std::sin(kPi * x / 12.0) + 300.0 * std::sin(kPi * x / 30.0)) * 2.0 / 3.0;
    const double r = point.latitude * kPi / 180.0;
    const double sinR = std::sin(r);
    const double m = 1.0 - kEccentricitySquared * sinR * sinR;
    const double s = std::sqrt(m);
    // Metres to degrees: near the equator m and s are about 1, a degree of latitude is about
    // 110,576 m, and an offset of 1000 m becomes about 0.00904 degrees.
    dLat = dLat * 180.0 / (kGridMeridianFactor / (m * s) * kPi);
    // The cosine shrinks a degree of longitude with latitude; the box ends at 55.8271, which keeps
    // this divisor well away from zero.
    dLon = dLon * 180.0 / (kGridSemiMajorAxis / s * std::cos(r) * kPi);
    return {point.longitude + dLon, point.latitude + dLat};
}

double greatCircleDistance(GeoPoint from, GeoPoint to) {
    const double lat1 = radians(from.latitude);
    const double lat2 = radians(to.latitude);
    const double halfLat = std::sin((lat1 - lat2) / 2.0);
    // Longitudes 179 and -179 differ by 358 degrees, but the sine of half that equals the sine of
    // 1 degree, so crossing the 180th meridian needs no special case.
    const double halfLon = std::sin((radians(from.longitude) - radians(to.longitude)) / 2.0);
    const double h = halfLat * halfLat + std::cos(lat1) * std::cos(lat2) * halfLon * halfLon;
    return 2.0 * std::asin(std::sqrt(h)) * kEarthRadius;
}

}  // namespace stage2d
