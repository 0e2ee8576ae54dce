// Automatic polygon meshes: the triangulation of outlines of 64 to 1,024
// corners, and whole generations (trace, simplify, grow and clip,
// triangulate) over discs of 64 to 1,024 pixels, the image decoded once.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "renderer/image/Image.h"
#include "scene/sprite/AutoPolygon.h"
#include "scene/sprite/PolygonTriangulation.h"

namespace {

using namespace stage2d;

// A star: every other corner reflex, so ear clipping has to search.
std::vector<OutlinePoint> star(int corners) {
    std::vector<OutlinePoint> points;
    for (int i = 0; i < corners; ++i) {
        const double angle = 2.0 * M_PI * i / corners;
        const double radius = i % 2 == 0 ? 100.0 : 60.0;
        points.push_back({radius * std::cos(angle), radius * std::sin(angle)});
    }
    return points;
}

void BM_TriangulateStar(benchmark::State& state) {
    const std::vector<OutlinePoint> outline = star(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(triangulateSimplePolygon(outline));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TriangulateStar)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

// An opaque disc with a wavy rim on a transparent square, written once per size.
std::string discImage(int size) {
    const std::string path =
        (std::filesystem::temp_directory_path() /
         ("stage2d-autopolygon-bench-" + std::to_string(getpid()) + "-" + std::to_string(size) + ".png"))
            .string();
    std::vector<unsigned char> pixels(static_cast<size_t>(size) * size * 4, 255);
    const double centre = size / 2.0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double angle = std::atan2(y - centre, x - centre);
            const double rim = size * (0.38 + 0.04 * std::sin(7 * angle));
            pixels[(static_cast<size_t>(y) * size + x) * 4 + 3] = std::hypot(x - centre, y - centre) < rim ? 255 : 0;
        }
    }
    auto* image = new Image();
    image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), size, size, 8);
    image->saveToFile(path, false);
    image->release();
    return path;
}

void BM_GenerateDisc(benchmark::State& state) {
    const std::string path = discImage(static_cast<int>(state.range(0)));
    {
        AutoPolygon generator(path);
        for (auto _ : state) {
            PolygonInfo mesh = generator.generateTriangles();
            benchmark::DoNotOptimize(mesh.triangles.verts);
            state.counters["triangles"] = static_cast<double>(mesh.getTrianglesCount());
        }
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_GenerateDisc)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

}  // namespace
