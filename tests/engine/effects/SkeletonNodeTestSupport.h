#pragma once
// Skeleton node suites: test-written skeleton, atlas and page image files, and
// the triangle commands a draw queued.

#include <string>
#include <vector>

#include "SkeletonRuntimeFixtures.h"
#include "effects/skeleton/runtime/SkeletonBinaryWriter.h"
#include "engine/scene/sprite/SpriteTestSupport.h"
#include "renderer/commands/TrianglesCommand.h"
#include "renderer/core/RenderQueue.h"
#include "support/ScratchFolder.h"

namespace stage2d::test {

// Writes "parts.png" (64 x 32: left half white, right half red), "parts.json"
// (kTestAtlasJson) and "skeleton.json"; returns the skeleton file's path.
inline std::string writeSkeletonFiles(const ScratchFolder& folder, const std::string& skeletonJson) {
    std::vector<unsigned char> pixels;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            const bool left = x < 32;
            pixels.insert(pixels.end(), {255, static_cast<unsigned char>(left ? 255 : 0),
                                         static_cast<unsigned char>(left ? 255 : 0), 255});
        }
    }
    Image image;
    image.initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), 64, 32, 8, true);
    image.saveToFile(folder.file("parts.png"), false);
    folder.write("parts.json", kTestAtlasJson);
    return folder.write("skeleton.json", skeletonJson);
}

// Writes `skeletonJson` in the binary encoding as `name`; returns its path.
inline std::string writeBinarySkeleton(const ScratchFolder& folder, const std::string& skeletonJson,
                                       const std::string& name = "skeleton.skel") {
    const LoadedSkeleton loaded = loadSkeleton(skeletonJson);
    EXPECT_TRUE(loaded.data) << loaded.error;
    if (!loaded.data) return folder.file(name);
    return folder.write(name, skeleton::writeSkeletonBinary(*loaded.data));
}

// The 2D triangle commands queued since the renderer was last cleaned.
inline std::vector<const TrianglesCommand*> queuedTriangles(const Renderer& renderer) {
    std::vector<const TrianglesCommand*> result;
    for (RenderCommand* command : renderer.getRenderQueue(0).getSubQueue(RenderQueue::GLOBALZ_ZERO)) {
        if (auto* triangles = dynamic_cast<const TrianglesCommand*>(command)) result.push_back(triangles);
    }
    return result;
}

}  // namespace stage2d::test
