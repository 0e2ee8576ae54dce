/*
 * Checks how an image's alpha channel becomes a triangle mesh that hugs its opaque part. Test
 * pictures are drawn by small alpha functions and saved as PNG files, since the generator reads
 * its input from a path. One test walks through tracing, reducing and expanding separately, while
 * others run the whole chain and test points of the opaque pixels against the resulting triangles.
 * Image rows run down but mesh coordinates run up, so such a check flips y first. The remaining
 * tests cover rectangles larger than the image, input without usable alpha, and the line
 * simplification on bare points.
 */
#include "scene/sprite/AutoPolygon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "foundation/base/Log.h"
#include "renderer/image/Image.h"
#include "support/ScratchFolder.h"

namespace stage2d {
namespace {

// Writes a width x height RGBA PNG whose alpha comes from `alpha` (colour white).
std::string writeAlphaImage(const test::ScratchFolder& folder, const std::string& name, int width, int height,
                            const std::function<uint8_t(int, int)>& alpha) {
    // Every byte starts at 255, so only the fourth byte of each pixel needs setting. At width 8,
    // pixel (1, 2) has its alpha at (2 * 8 + 1) * 4 + 3 = 71.
    std::vector<unsigned char> pixels(static_cast<size_t>(width * height * 4), 255);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) pixels[static_cast<size_t>((y * width + x) * 4 + 3)] = alpha(x, y);
    }
    auto* image = new Image();
    EXPECT_TRUE(image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), width, height, 8));
    const std::string path = folder.file(name);
    EXPECT_TRUE(image->saveToFile(path, false));
    image->release();
    return path;
}

std::vector<Vec2> points(std::initializer_list<std::pair<float, float>> list) {
    std::vector<Vec2> result;
    for (const auto& [x, y] : list) result.emplace_back(x, y);
    return result;
}

// Whether (x, y) lies in one of the mesh's triangles (edges included).
bool meshCovers(const PolygonInfo& mesh, float x, float y) {
    const auto& t = mesh.triangles;
    for (int i = 0; i + 2 < t.indexCount; i += 3) {
        const Vec3& a = t.verts[t.indices[i]].vertices;
        const Vec3& b = t.verts[t.indices[i + 1]].vertices;
        const Vec3& c = t.verts[t.indices[i + 2]].vertices;
        // A cross product whose sign tells on which side of the line p-q the point lies, with zero
        // on the line itself. For the triangle (0,0), (4,0), (0,4) and the point (1,1) the three
        // results are 4, 8 and 4, so the point is inside.
        const auto side = [x, y](const Vec3& p, const Vec3& q) {
            return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
        };
        const float s1 = side(a, b), s2 = side(b, c), s3 = side(c, a);
        // Accepting three equal signs of either kind makes the test independent of the triangle's
        // winding. Zero fits both cases, which is what includes the edges.
        if ((s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0)) return true;
    }
    return false;
}

std::vector<std::string> g_logLines;
void recordLog(const char* line) { g_logLines.emplace_back(line); }

class AutoPolygonTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_logLines.clear();
        setLogRelay(recordLog);
    }
    void TearDown() override { setLogRelay(nullptr); }

    // Matches only the start of a line, so a test can leave out the part of a message that varies,
    // such as the path or the last digits of a number.
    static bool logged(const std::string& prefix) {
        for (const std::string& line : g_logLines) {
            if (line.rfind(prefix, 0) == 0) return true;
        }
        return false;
    }

    test::ScratchFolder _folder;
};

TEST_F(AutoPolygonTest, OpaqueSquareTracesItsCornersAndCoversTheWholeImage) {
    const std::string file = writeAlphaImage(_folder, "opaque.png", 8, 8, [](int, int) { return 255; });
    AutoPolygon generator(file);
    // Rect::ZERO stands for the whole image, which is why the real rectangle comes out as 8 x 8.
    const Rect real = generator.getRealRect(Rect::ZERO);
    EXPECT_TRUE(real.equals(Rect(0, 0, 8, 8)));

    // The inner rectangle leaves out the last row and column.
    const std::vector<Vec2> traced = generator.trace(real, 0.05f);
    EXPECT_EQ(traced, points({{0, 1}, {7, 1}, {7, 8}, {0, 8}, {0, 7}}));
    // With so few points there is nothing to simplify: reduce returns its input unchanged and
    // reports that in the log.
    EXPECT_EQ(generator.reduce(traced, real, 2.0f), traced);
    EXPECT_TRUE(logged("AUTOPOLYGON: cannot reduce points for " + file + " e: 2.0"));

    // Grown past the image, then clipped back to it.
    for (const Vec2& p : generator.expand(traced, real, 2.0f)) {
        EXPECT_TRUE(p.x == 0 || p.x == 8 || p.y == 0 || p.y == 8) << p.x << "," << p.y;
    }

    const PolygonInfo mesh = generator.generateTriangles();
    EXPECT_TRUE(mesh.isVertsOwner);
    EXPECT_EQ(mesh.getFilename(), file);
    EXPECT_TRUE(mesh.getRect().equals(Rect(0, 0, 8, 8)));
    // The area is the full 8 x 8 although the traced outline is only 7 x 7, so expanding has to
    // make up for the row and column that tracing leaves out.
    EXPECT_FLOAT_EQ(mesh.getArea(), 64.0f);
    // The minimums start at 1 and the maximums at 0, so the exact checks after the loop pass only
    // if some vertex really reaches each edge of the texture.
    float minU = 1, maxU = 0, minV = 1, maxV = 0;
    for (int i = 0; i < mesh.triangles.vertCount; ++i) {
        const V3F_C4B_T2F& v = mesh.triangles.verts[i];
        EXPECT_FLOAT_EQ(v.texCoords.u, v.vertices.x / 8);
        // Texture v runs down while vertex y runs up: a vertex at y = 8 gets v = 0, and one at y =
        // 0 gets v = 1.
        EXPECT_FLOAT_EQ(v.texCoords.v, (8 - v.vertices.y) / 8);
        EXPECT_EQ(v.colors, Color4B::WHITE);
        minU = std::min(minU, v.texCoords.u), maxU = std::max(maxU, v.texCoords.u);
        minV = std::min(minV, v.texCoords.v), maxV = std::max(maxV, v.texCoords.v);
    }
    EXPECT_EQ(minU, 0.0f);
    EXPECT_EQ(maxU, 1.0f);
    EXPECT_EQ(minV, 0.0f);
    EXPECT_EQ(maxV, 1.0f);
}

TEST_F(AutoPolygonTest, TransparentBorderGivesASmallerMeshOverEveryOpaquePixel) {
    struct Case {
        const char* name;
        int size;
        std::function<uint8_t(int, int)> alpha;
    };
    // Each shape strains something different: a round outline placed off centre, a concave corner
    // with an alpha of only 20, and two blocks held together by a bridge one pixel high.
    const std::vector<Case> cases{
        {"disc", 64, [](int x, int y) { return std::hypot(x - 31.5, y - 30.0) < 17.0 ? uint8_t{255} : uint8_t{0}; }},
        {"L shape with soft alpha", 48,
         [](int x, int y) {
             const bool stem = x >= 8 && x < 18 && y >= 6 && y < 40;
             const bool foot = x >= 8 && x < 38 && y >= 30 && y < 40;
             return stem || foot ? uint8_t{20} : uint8_t{0};
         }},
        {"two blocks joined by a thin bridge", 40,
         [](int x, int y) {
             const bool left = x >= 4 && x < 14 && y >= 4 && y < 30;
             const bool right = x >= 24 && x < 34 && y >= 10 && y < 36;
             const bool bridge = x >= 14 && x < 24 && y == 20;
             return left || right || bridge ? uint8_t{255} : uint8_t{0};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = writeAlphaImage(_folder, std::string(c.name) + ".png", c.size, c.size, c.alpha);
        const PolygonInfo mesh = AutoPolygon::generatePolygon(file);
        ASSERT_GT(mesh.getTrianglesCount(), 0u);
        EXPECT_LT(mesh.getArea(), static_cast<float>(c.size * c.size));
        EXPECT_GT(mesh.getArea(), 0.0f) << "counter-clockwise triangles";
        // Rasterise: every corner of every opaque pixel lies in a triangle
        // (the mesh is y up, the image rows run down).
        int uncovered = 0;
        for (int y = 0; y < c.size; ++y) {
            for (int x = 0; x < c.size; ++x) {
                // The alpha function returns whole numbers from 0 to 255, so this skips only
                // pixels whose alpha is 0. The L shape's 20 must be covered too.
                if (c.alpha(x, y) <= 0.05f) continue;
                // The corners are pulled in by 0.01, so rounding along a triangle edge that runs
                // exactly on the pixel border cannot count as a gap.
                for (const auto& [dx, dy] : {std::pair{0.01f, 0.01f}, {0.99f, 0.01f}, {0.01f, 0.99f}, {0.99f, 0.99f}}) {
                    if (!meshCovers(mesh, static_cast<float>(x) + dx, static_cast<float>(c.size) - (y + dy))) {
                        ++uncovered;
                    }
                }
            }
        }
        EXPECT_EQ(uncovered, 0);
    }
}

TEST_F(AutoPolygonTest, RandomBlobsAreCoveredWhole) {
    // Chains of overlapping discs (one connected blob each) of random sizes,
    // traced with random margins: every opaque pixel's centre lies in the mesh.
    for (unsigned seed = 0; seed < 60; ++seed) {
        // The seed fixes the whole sequence, so a failing seed can be replayed. Adding, removing
        // or reordering a draw changes the shapes and margins that follow from it.
        std::mt19937 rng(seed);
        const int size = 24 + static_cast<int>(rng() % 40);
        std::vector<std::pair<float, float>> centres{{size / 2.0f, size / 2.0f}};
        // The image side is 24 to 63 pixels and sets the upper limit here: side 24 gives radii
        // from 3 to 8, side 63 from 3 to 17.
        const float radius = 3.0f + static_cast<float>(rng() % static_cast<unsigned>(size / 4));
        for (int d = static_cast<int>(rng() % 4); d > 0; --d) {
            const float angle = static_cast<float>(rng() % 360) * static_cast<float>(M_PI) / 180.0f;
            // Each new centre lies 0.7 * (radius - 1) from the last one kept, less than one
            // radius, so neighbouring discs overlap. With radius 3 the step is 1.4.
            const float x = centres.back().first + (radius - 1.0f) * 0.7f * std::cos(angle);
            const float y = centres.back().second + (radius - 1.0f) * 0.7f * std::sin(angle);
            // A centre too near the border is dropped, and the next one is then measured from the
            // last centre kept.
            if (x > 4 && y > 4 && x < size - 4 && y < size - 4) centres.emplace_back(x, y);
        }
        const auto alpha = [&centres, radius, size](int x, int y) -> uint8_t {
            // Keeps a transparent frame two pixels wide, whatever the radius.
            if (x < 2 || y < 2 || x >= size - 2 || y >= size - 2) return 0;
            for (const auto& [cx, cy] : centres) {
                if (std::hypot(x - cx, y - cy) < radius) return 255;
            }
            return 0;
        };
        const std::string file = writeAlphaImage(_folder, "blob" + std::to_string(seed) + ".png", size, size, alpha);
        // Gives one of the margins 0.5, 1.5, 2.5 or 3.5.
        const float epsilon = 0.5f + static_cast<float>(rng() % 4);
        const PolygonInfo mesh = AutoPolygon::generatePolygon(file, Rect::ZERO, epsilon);
        EXPECT_GT(mesh.getArea(), 0.0f) << "seed " << seed;
        EXPECT_LE(mesh.getArea(), static_cast<float>(size * size)) << "seed " << seed;
        int uncovered = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                if (alpha(x, y) && !meshCovers(mesh, x + 0.5f, static_cast<float>(size) - (y + 0.5f))) ++uncovered;
            }
        }
        EXPECT_EQ(uncovered, 0) << "seed " << seed;
    }
}

TEST_F(AutoPolygonTest, RectangleBeyondTheImageReadsOnlyTheImage) {
    // The caller's rectangle reaches past a 16 x 16 image on every side.
    const std::string file = writeAlphaImage(_folder, "small.png", 16, 16,
                                             [](int x, int y) { return x > 3 && y > 3 && x < 12 && y < 12 ? 255 : 0; });
    // The mesh reports the caller's 40 x 40 rectangle unchanged, yet its area must stay below that
    // of the 16 x 16 image, because only the block from 4 to 11 on each axis is opaque.
    const PolygonInfo mesh = AutoPolygon::generatePolygon(file, Rect(0, 0, 40, 40));
    EXPECT_TRUE(mesh.getRect().equals(Rect(0, 0, 40, 40)));
    EXPECT_GT(mesh.getTrianglesCount(), 0u);
    EXPECT_LT(mesh.getArea(), 16.0f * 16.0f);
}

TEST_F(AutoPolygonTest, NothingOpaqueOrNoImageGivesAnEmptyMesh) {
    const std::string clear = writeAlphaImage(_folder, "clear.png", 8, 8, [](int, int) { return 0; });
    // Three bytes a pixel: there is no alpha byte to read.
    std::vector<unsigned char> pixels(8 * 8 * 4, 255);
    auto* image = new Image();
    ASSERT_TRUE(image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), 8, 8, 8));
    const std::string rgb = _folder.file("rgb.png");
    ASSERT_TRUE(image->saveToFile(rgb, true));
    image->release();
    // The three inputs fail for different reasons but must end alike, with no vertices and a null
    // vertex pointer. The log is not cleared in between, so the checks below show that each
    // message appeared, not for which file.
    for (const std::string& file : {clear, rgb, _folder.file("missing.png")}) {
        const PolygonInfo mesh = AutoPolygon::generatePolygon(file);
        EXPECT_EQ(mesh.getVertCount(), 0u) << file;
        EXPECT_EQ(mesh.triangles.verts, nullptr);
    }
    EXPECT_TRUE(logged("AUTOPOLYGON: cannot reduce points for "));
    EXPECT_TRUE(logged("AUTOPOLYGON: cannot expand points for "));
    EXPECT_TRUE(logged("AUTOPOLYGON: cannot triangulate "));
}

// Needs no fixture, because these steps are static and work on plain points without an image.
TEST(AutoPolygonSteps, SimplificationAndDistances) {
    // The middle point lies 0.1 from the line between the ends, so a tolerance of 0.5 drops it and
    // one of 0.05 keeps it.
    EXPECT_EQ(AutoPolygon::rdp(points({{0, 0}, {1, 0.1f}, {2, 0}}), 0.5f), points({{0, 0}, {2, 0}}));
    EXPECT_EQ(AutoPolygon::rdp(points({{0, 0}, {1, 0.1f}, {2, 0}}), 0.05f), points({{0, 0}, {1, 0.1f}, {2, 0}}));
    // Splits at the farthest point, then simplifies each side on its own.
    EXPECT_EQ(AutoPolygon::rdp(points({{0, 0}, {1, 0.1f}, {2, 0}, {3, 5}, {4, 10}, {5, 10.1f}, {6, 10}}), 0.5f),
              points({{0, 0}, {2, 0}, {4, 10}, {6, 10}}));
    // Every inner point on the line: nothing to split at, even with a
    // negative tolerance.
    EXPECT_EQ(AutoPolygon::rdp(points({{0, 0}, {1, 1}, {2, 2}}), -1.0f), points({{0, 0}, {2, 2}}));

    struct Distance {
        Vec2 p, start, end;
        float expected;
    };
    // The vertical line comes first because it has no finite slope: the distance is |3 - 1| = 2.
    // The horizontal one gives |5 - 1| = 4, and the diagonal y = x gives 2 / sqrt(2) = sqrt(2).
    for (const Distance& d : {Distance{{3, 5}, {1, 0}, {1, 9}, 2.0f}, Distance{{3, 5}, {0, 1}, {9, 1}, 4.0f},
                              Distance{{0, 2}, {0, 0}, {2, 2}, std::sqrt(2.0f)}}) {
        EXPECT_FLOAT_EQ(AutoPolygon::perpendicularDistance(d.p, d.start, d.end), d.expected);
    }
}

}  // namespace
}  // namespace stage2d
