/*
 * Turns a glyph's coverage image into a byte map of signed distances to its edge. makeDistanceMap
 * pads the image, runs computegradient and then edtaa3 on it, repeats both on the inverse, and
 * subtracts the second result from the first. edtaa3 starts edge pixels from edgedf and sweeps the
 * grid until no pixel finds a closer edge. Offsets run from the edge pixel to the pixel that holds
 * them, so positive values mean an edge to the left or above.
 */
#include "text/font/DistanceField.h"

#include <algorithm>
#include <cmath>

#include "foundation/base/NumberConversions.h"

namespace stage2d {

namespace {

constexpr double kNoDistance = 1000000.0;
// Least gain that counts as an improvement. An accepted candidate lowers a distance by more than
// this, so rounding noise cannot keep the loop in edtaa3 running.
constexpr double kEpsilon = 1e-3;

// The distance of pixel c from the edge pixel its neighbour found, reached by
// the new offset (dx, dy).
double distaa3(const double* img, const double* gximg, const double* gyimg, int w, int c, int xc, int yc, int xi,
               int yi) {
    // Undoes the neighbour's offset to find its edge pixel: with w = 10, c = 57 and offset (2, 1),
    // that is 57 - 2 - 10 = 45.
    const int closest = c - xc - yc * w;
    double a = std::clamp(img[closest], 0.0, 1.0);
    // A neighbour that has found nothing still has offset (0, 0) and so names itself, an empty
    // pixel; its candidate must lose.
    if (a == 0.0) {
        return kNoDistance;
    }
    const double dx = xi;
    const double dy = yi;
    const double di = std::sqrt(dx * dx + dy * dy);
    // With no offset there is no direction, so the local gradient is used; otherwise the line
    // between the two pixels serves as the edge's normal. A full pixel one step left gives 1 +
    // (0.5 - 1) = 0.5.
    const double df = di == 0.0 ? edgedf(gximg[closest], gyimg[closest], a) : edgedf(dx, dy, a);
    return di + df;
}

}  // namespace

double edgedf(double gx, double gy, double a) {
    if (gx == 0.0 || gy == 0.0) {
        return 0.5 - a;
    }
    const double glength = std::sqrt(gx * gx + gy * gy);
    if (glength > 0.0) {
        gx /= glength;
        gy /= glength;
    }
    gx = std::fabs(gx);
    gy = std::fabs(gy);
    if (gx < gy) {
        std::swap(gx, gy);
    }
    // Area of the corner triangle at which the edge stops cutting two adjacent sides and starts
    // cutting opposite ones. On a diagonal, gx = gy = 0.7071, a1 is 0.5 and a = 0.125 gives 0.7071
    // - 0.3536 = 0.3536.
    const double a1 = 0.5 * gy / gx;
    if (a < a1) {
        return 0.5 * (gx + gy) - std::sqrt(2.0 * gx * gy * a);
    }
    if (a < 1.0 - a1) {
        return (0.5 - a) * gx;
    }
    return -0.5 * (gx + gy) + std::sqrt(2.0 * gx * gy * (1.0 - a));
}

void computegradient(const double* img, int w, int h, double* gx, double* gy) {
    constexpr double kSqrt2 = 1.4142136;
    for (int i = 1; i < h - 1; ++i) {
        for (int j = 1; j < w - 1; ++j) {
            const int k = i * w + j;
            if (img[k] > 0.0 && img[k] < 1.0) {
                gx[k] = -img[k - w - 1] - kSqrt2 * img[k - 1] - img[k + w - 1] + img[k - w + 1] + kSqrt2 * img[k + 1] +
                        img[k + w + 1];
                gy[k] = -img[k - w - 1] - kSqrt2 * img[k - w] - img[k - w + 1] + img[k + w - 1] + kSqrt2 * img[k + w] +
                        img[k + w + 1];
                const double glength = gx[k] * gx[k] + gy[k] * gy[k];
                if (glength > 0.0) {
                    const double root = std::sqrt(glength);
                    gx[k] /= root;
                    gy[k] /= root;
                }
            }
        }
    }
}

void edtaa3(const double* img, const double* gx, const double* gy, int w, int h, short* distx, short* disty,
            double* dist) {
    const int n = w * h;
    for (int i = 0; i < n; ++i) {
        distx[i] = 0;
        disty[i] = 0;
        if (img[i] <= 0.0) {
            dist[i] = kNoDistance;
        } else if (img[i] < 1.0) {
            dist[i] = edgedf(gx[i], gy[i], img[i]);
        } else {
            dist[i] = 0.0;
        }
    }

    // Tries the candidate from neighbour `from` with the new offset (ox, oy)
    // added to that neighbour's offset; returns whether it improved pixel i.
    auto tryFrom = [&](int i, int from, int ox, int oy) {
        const int cdistx = distx[from];
        const int cdisty = disty[from];
        const int newdistx = cdistx + ox;
        const int newdisty = cdisty + oy;
        const double newdist = distaa3(img, gx, gy, w, from, cdistx, cdisty, newdistx, newdisty);
        if (newdist < dist[i] - kEpsilon) {
            distx[i] = static_cast<short>(newdistx);
            disty[i] = static_cast<short>(newdisty);
            dist[i] = newdist;
            return true;
        }
        return false;
    };

    bool changed = true;
    // Rounds repeat because an improved pixel can improve its neighbours in turn. The first and
    // last columns lack a neighbour and are handled apart, which needs w of at least 2;
    // makeDistanceMap's border ensures that.
    while (changed) {
        changed = false;
        // Downward pass.
        for (int y = 1; y < h; ++y) {
            int i = y * w;
            if (dist[i] > 0.0) {
                // The |= operator calls tryFrom in any case; a short-circuit || would skip the
                // remaining neighbours after the first success.
                changed |= tryFrom(i, i - w, 0, 1);
                changed |= tryFrom(i, i - w + 1, -1, 1);
            }
            ++i;
            for (int x = 1; x < w - 1; ++x, ++i) {
                if (dist[i] > 0.0) {
                    changed |= tryFrom(i, i - 1, 1, 0);
                    changed |= tryFrom(i, i - w - 1, 1, 1);
                    changed |= tryFrom(i, i - w, 0, 1);
                    changed |= tryFrom(i, i - w + 1, -1, 1);
                }
            }
            if (dist[i] > 0.0) {
                changed |= tryFrom(i, i - 1, 1, 0);
                changed |= tryFrom(i, i - w - 1, 1, 1);
                changed |= tryFrom(i, i - w, 0, 1);
            }
            --i;
            for (int x = w - 2; x >= 0; --x, --i) {
                if (dist[i] > 0.0) {
                    changed |= tryFrom(i, i + 1, -1, 0);
                }
            }
        }
        // Upward pass.
        for (int y = h - 2; y >= 0; --y) {
            int i = y * w + w - 1;
            if (dist[i] > 0.0) {
                changed |= tryFrom(i, i + w, 0, -1);
                changed |= tryFrom(i, i + w - 1, 1, -1);
            }
            --i;
            for (int x = w - 2; x > 0; --x, --i) {
                if (dist[i] > 0.0) {
                    changed |= tryFrom(i, i + 1, -1, 0);
                    changed |= tryFrom(i, i + w + 1, -1, -1);
                    changed |= tryFrom(i, i + w, 0, -1);
                    changed |= tryFrom(i, i + w - 1, 1, -1);
                }
            }
            if (dist[i] > 0.0) {
                changed |= tryFrom(i, i + 1, -1, 0);
                changed |= tryFrom(i, i + w + 1, -1, -1);
                changed |= tryFrom(i, i + w, 0, -1);
            }
            ++i;
            for (int x = 1; x < w; ++x, ++i) {
                if (dist[i] > 0.0) {
                    changed |= tryFrom(i, i - 1, 1, 0);
                }
            }
        }
    }
}

std::vector<unsigned char> makeDistanceMap(const unsigned char* image, int width, int height) {
    const int spread = kDistanceFieldSpread;
    const int w = width + 2 * spread;
    const int h = height + 2 * spread;
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    std::vector<double> grey(n, 0.0);
    std::vector<double> gx(n, 0.0);
    std::vector<double> gy(n, 0.0);
    std::vector<double> outside(n, 0.0);
    std::vector<double> inside(n, 0.0);
    std::vector<short> xdist(n, 0);
    std::vector<short> ydist(n, 0);

    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            grey[static_cast<size_t>(y + spread) * w + x + spread] = image[static_cast<size_t>(y) * width + x] / 255.0;
        }
    }
    computegradient(grey.data(), w, h, gx.data(), gy.data());
    edtaa3(grey.data(), gx.data(), gy.data(), w, h, xdist.data(), ydist.data(), outside.data());
    // Edge pixels covered by more than half come out negative. The inverse run counts that depth,
    // so it is cut off here to avoid counting it twice.
    for (double& d : outside) {
        d = std::max(d, 0.0);
    }

    std::fill(gx.begin(), gx.end(), 0.0);
    std::fill(gy.begin(), gy.end(), 0.0);
    // Swapping covered and empty makes the same transform measure depth inside the glyph. The
    // border becomes full pixels, so a glyph that fills its image still finds an edge.
    for (double& v : grey) {
        v = 1.0 - v;
    }
    computegradient(grey.data(), w, h, gx.data(), gy.data());
    edtaa3(grey.data(), gx.data(), gy.data(), w, h, xdist.data(), ydist.data(), inside.data());
    for (double& d : inside) {
        d = std::max(d, 0.0);
    }

    std::vector<unsigned char> out(n);
    for (size_t i = 0; i < n; ++i) {
        // A straight edge pixel with a quarter coverage has outside 0.25 and inside 0, so 124;
        // three quarters gives 132. An image without coverage keeps 1000000 outside and becomes 0.
        const double value = std::clamp(128.0 - 16.0 * (outside[i] - inside[i]), 0.0, 255.0);
        out[i] = saturateTo<unsigned char>(saturateToInt32(value));
    }
    return out;
}

}  // namespace stage2d
