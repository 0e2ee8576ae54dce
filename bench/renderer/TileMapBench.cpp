// A 256 x 256 map of 32-pixel tiles (one layer, 8,192 pixels square) scrolled
// every frame (3 pixels right and 2 up, wrapping) in a 960x640 window without
// vsync through the fast map, and a 128 x 128 map through the classic map (its
// layer's batch holds at most 16,384 tiles: 16-bit indices); every frame is
// one pass of the director's main loop. Against the peer engine
// (bench/renderer/tilemap_peer) drawing the same map from one sprite batch of
// all its tiles, moved the same way. Prints milliseconds per frame, ours and
// the peer's, and their ratio.
//
// Run under a virtual screen: xvfb-run -a -s "-screen 0 1280x1024x24" tilemap_bench [--no-peer]
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "DirectorWindow.h"
#include "TileMapDocument.h"
#include "bench/support/PeerRounds.h"
#include "effects/tilemaps/FastTMXTiledMap.h"
#include "effects/tilemaps/TMXTiledMap.h"
#include "foundation/base/AutoreleasePool.h"
#include "renderer/image/Image.h"
#include "scene/director/Director.h"
#include "scene/node/Scene.h"

using namespace stage2d;

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 640;
constexpr int kWarmupFrames = 20;

// Where the bottom-left corner of a map of `cells` x `cells` is at `frame`.
Vec2 scrolledTo(int cells, int frame) {
    const int pixels = cells * 32;
    return Vec2(-static_cast<float>((frame * 3) % (pixels - kWidth)),
                -static_cast<float>((frame * 2) % (pixels - kHeight)));
}

double runOurs(bench::DirectorWindow& window, Node* map, int cells, int frames) {
    Scene* scene = Scene::create();
    scene->addChild(map);
    window.show(scene);
    const double ms = window.timeFrames(kWarmupFrames, frames,
                                        [map, cells](int frame) { map->setPosition(scrolledTo(cells, frame)); });
    window.show(Scene::create());
    PoolManager::getInstance()->getCurrentPool()->clear();
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string peer = bench::peerFolder(argc, argv, "STAGE2D_TILEMAP_PEER_DIR", STAGE2D_TILEMAP_PEER_DIR);
    bench::DirectorWindow window("tile map bench", kWidth, kHeight);
    if (!window.isOpen()) return 1;
    window.director()->setProjection(Director::Projection::_2D);

    // The tile set's picture goes to a folder of its own beside the map text.
    char folderTemplate[] = "/tmp/stage2d-tilemap-bench-XXXXXX";
    if (mkdtemp(folderTemplate) == nullptr) return 1;
    const std::string folder = folderTemplate;
    {
        const std::vector<unsigned char> pixels = bench::tileSetPixels();
        Image image;
        if (!image.initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), 256, 256, 8, false) ||
            !image.saveToFile(folder + "/tiles.png", false)) {
            std::fprintf(stderr, "could not write the tile set\n");
            return 1;
        }
    }

    std::printf("%-8s %8s %12s %8s %12s %8s\n", "map", "cells", "ms/frame", "draws", "peer ms", "ratio");
    for (const bool fast : {true, false}) {
        const int cells = fast ? 256 : 128;
        const int frames = 300;
        const std::string document = bench::tileMapDocument(cells, cells);
        long draws = 0;
        const bench::Comparison result = bench::bestOfRounds(
            5,
            [&] {
                Node* map = fast ? static_cast<Node*>(experimental::TMXTiledMap::createWithXML(document, folder))
                                 : static_cast<Node*>(TMXTiledMap::createWithXML(document, folder));
                if (map == nullptr) {
                    std::fprintf(stderr, "the map did not load\n");
                    std::exit(1);
                }
                const double ms = runOurs(window, map, cells, frames);
                draws = window.drawCalls();
                return ms;
            },
            peer, cells, frames, [&] { window.makeCurrent(); });
        std::printf("%-8s %8d %12.3f %8ld %12.3f %8.2f\n", fast ? "fast" : "classic", cells, result.ours, draws,
                    result.peer, result.ratio());
        std::fflush(stdout);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
