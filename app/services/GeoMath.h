#pragma once
// Geographic arithmetic of the location services, in double precision.

namespace stage2d {

struct GeoPoint {
    double longitude;
    double latitude;
};

// The shift from WGS-84 to the GCJ-02 grid used by maps of mainland China.
// Points outside the box longitude 72.004..137.8347, latitude 0.8293..55.8271
// (bounds inside) come back unchanged.
GeoPoint shiftToChinaGrid(GeoPoint point);

// Great-circle distance in metres between two points given in degrees, on a
// sphere of radius 6378137 m (haversine).
double greatCircleDistance(GeoPoint from, GeoPoint to);

}  // namespace stage2d
