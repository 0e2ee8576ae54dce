#pragma once

#include <vector>

namespace stage2d {

// Signed distance maps of glyph images, by the anti-aliased Euclidean distance
// transform: grey levels and the local gradient place the edge with sub-pixel
// precision. Double precision throughout.

// Border on every side of the glyph in its map, in pixels.
constexpr int kDistanceFieldSpread = 3;

// The map of a w x h coverage image (rows of w bytes): (w + 6) x (h + 6) bytes,
// 128 on the edge, 16 levels per pixel of distance, higher inside.
std::vector<unsigned char> makeDistanceMap(const unsigned char* image, int width, int height);

// The normalised gradient of the edge pixels (0 < v < 1) of a grey image.
void computegradient(const double* image, int width, int height, double* gx, double* gy);
// Distance of each pixel from the edge, with each pixel's offset to its
// closest edge pixel.
void edtaa3(const double* image, const double* gx, const double* gy, int width, int height, short* distx, short* disty,
            double* dist);
// Distance from a pixel's centre to the edge that crosses it.
double edgedf(double gx, double gy, double a);

}  // namespace stage2d
