// Tile maps and skeletons, per unit of work:
//  - BM_TileLayerParse/N: a map document of one N x N layer of base64 + zlib
//    cells (N = 64 to 1,024) parsed into its records ("ns_per_cell");
//  - BM_SkeletonUpdate/N: N skeletons of 20 bones and 20 region slots, each
//    playing a looping animation that turns every bone, advanced by 1/60 s
//    (animation state, timelines, world transforms; "ns_per_skeleton");
//  - BM_SkeletonDraw/N: the same skeletons in a running scene, the scene
//    rendered (their draws, the renderer's batching and GL calls);
//  - BM_SkeletonChainRead/N: reading a skeleton document whose N bones form
//    one chain (N = 25,000 to 1,000,000), each naming the one before as its
//    parent ("ns_per_bone": flat when each name is found in constant time).
//
// Run under a virtual screen: xvfb-run -a -s "-screen 0 1280x1024x24" effects_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../renderer/DirectorWindow.h"
#include "../renderer/TileMapDocument.h"
#include "effects/skeleton/SkeletonAnimation.h"
#include "effects/skeleton/Stage2dAttachmentLoader.h"
#include "effects/skeleton/runtime/Atlas.h"
#include "effects/skeleton/runtime/SkeletonData.h"
#include "effects/skeleton/runtime/SkeletonJson.h"
#include "effects/tilemaps/TMXMapInfo.h"
#include "effects/tilemaps/TMXRecords.h"
#include "foundation/base/AutoreleasePool.h"
#include "renderer/image/Image.h"
#include "scene/node/Scene.h"

namespace stage2d {
namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 640;
constexpr int kBones = 20;

bench::DirectorWindow* g_window = nullptr;
std::string g_folder;
std::unique_ptr<skeleton::Atlas> g_atlas;
std::unique_ptr<Stage2dAttachmentLoader> g_loader;
// Shared by every skeleton, as a game shares one character's data.
std::unique_ptr<skeleton::SkeletonData> g_data;

void BM_TileLayerParse(benchmark::State& state) {
    const auto cells = static_cast<int>(state.range(0));
    const std::string document = bench::tileMapDocument(cells, cells);
    for (auto _ : state) {
        TMXMapInfo* info = TMXMapInfo::createWithXML(document, "");
        TMXLayerInfo* layer = info && !info->getLayers().empty() ? info->getLayers().at(0) : nullptr;
        if (layer == nullptr || layer->_tiles == nullptr ||
            layer->_tiles[cells * cells - 1] != bench::tileGid(cells - 1, cells - 1)) {
            state.SkipWithError("the layer was not read");
            break;
        }
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
    state.counters["ns_per_cell"] = benchmark::Counter(static_cast<double>(state.iterations()) * cells * cells,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_TileLayerParse)->RangeMultiplier(2)->Range(64, 1024)->Unit(benchmark::kMillisecond);

// Bone 0 is the root; bone i hangs from bone (i - 1) / 2, 12 pixels out. Each
// bone has a slot showing one of the atlas's two regions; the "move"
// animation (1 s) turns every bone by up to 30 degrees and back, and moves
// the root.
std::string skeletonDocument() {
    std::string bones, slots, attachments, timelines;
    for (int i = 0; i < kBones; ++i) {
        const std::string name = "b" + std::to_string(i);
        if (i == 0) {
            bones += R"({"name": "b0"})";
        } else {
            bones += R"(, {"name": ")" + name + R"(", "parent": "b)" + std::to_string((i - 1) / 2) +
                     R"(", "x": 12, "rotation": )" + std::to_string((i * 40) % 360) + R"(, "length": 12})";
        }
        slots += std::string(i ? ", " : "") + R"({"name": "s)" + std::to_string(i) + R"(", "bone": ")" + name +
                 R"(", "attachment": "part"})";
        attachments += std::string(i ? ", " : "") + R"({"slot": "s)" + std::to_string(i) +
                       R"(", "name": "part", "path": ")" + (i % 2 ? "light" : "dark") +
                       R"(", "width": 10, "height": 10})";
        timelines += std::string(i ? ", " : "") + R"({"bone": ")" + name +
                     R"(", "rotate": [[0, 0], [0.5, 30], [1, 0]])" +
                     (i == 0 ? R"(, "translate": [[0, 0, 0], [0.5, 8, 4], [1, 0, 0]])" : "") + "}";
    }
    return R"({"bones": [)" + bones + R"(], "slots": [)" + slots +
           R"(], "skins": [{"name": "default", "attachments": [)" + attachments +
           R"(]}], "animations": [{"name": "move", "bones": [)" + timelines + "]}]}";
}

// N skeletons over the window, each a quarter-second further through the
// animation than the one before.
std::vector<SkeletonAnimation*> makeSkeletons(Node* parent, int count) {
    std::vector<SkeletonAnimation*> nodes;
    for (int i = 0; i < count; ++i) {
        SkeletonAnimation* node = SkeletonAnimation::createWithData(g_data.get());
        node->setAnimation(0, "move", true);
        node->update(static_cast<float>(i % 4) * 0.25f);
        node->setPosition(static_cast<float>(40 + (i * 37) % (kWidth - 80)),
                          static_cast<float>(40 + (i * 53) % (kHeight - 80)));
        parent->addChild(node);
        nodes.push_back(node);
    }
    return nodes;
}

void perSkeleton(benchmark::State& state) {
    state.counters["ns_per_skeleton"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SkeletonUpdate(benchmark::State& state) {
    Node* parent = Node::create();
    parent->retain();
    const std::vector<SkeletonAnimation*> nodes = makeSkeletons(parent, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (SkeletonAnimation* node : nodes) node->update(bench::DirectorWindow::kStep);
    }
    perSkeleton(state);
    parent->release();
    PoolManager::getInstance()->getCurrentPool()->clear();
}

// The scene's render alone, without clear and swap: the skeletons' visits
// and draws, the renderer's batching and GL calls (this thread's CPU time; a
// software GL driver rasterises on threads of its own).
void BM_SkeletonDraw(benchmark::State& state) {
    Scene* scene = Scene::create();
    makeSkeletons(scene, static_cast<int>(state.range(0)));
    g_window->show(scene);
    g_window->frame();
    for (auto _ : state) scene->render(g_window->renderer(), Mat4::IDENTITY);
    perSkeleton(state);
    g_window->show(Scene::create());
    PoolManager::getInstance()->getCurrentPool()->clear();
}

void BM_SkeletonChainRead(benchmark::State& state) {
    const auto bones = static_cast<int>(state.range(0));
    std::string document = R"({"bones": [{"name": "b0"})";
    for (int i = 1; i < bones; ++i) {
        document += ", {\"name\": \"b" + std::to_string(i) + "\", \"parent\": \"b" + std::to_string(i - 1) + "\"}";
    }
    document += "]}";
    for (auto _ : state) {
        skeleton::SkeletonJson reader(*g_loader);
        const std::unique_ptr<skeleton::SkeletonData> data = reader.readSkeletonData(document);
        if (!data || data->bones.size() != static_cast<size_t>(bones)) {
            state.SkipWithError("the skeleton was not read");
            break;
        }
    }
    state.counters["ns_per_bone"] = benchmark::Counter(static_cast<double>(state.iterations()) * bones,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_SkeletonChainRead)->Arg(25000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_SkeletonUpdate)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkeletonDraw)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The atlas page (64 x 32: a light and a dark region) in a folder of its own,
// its atlas and the skeleton data read from the document.
bool writeSkeletonFiles() {
    char folderTemplate[] = "/tmp/stage2d-effects-bench-XXXXXX";
    if (mkdtemp(folderTemplate) == nullptr) return false;
    g_folder = folderTemplate;
    std::vector<unsigned char> pixels;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            const auto level = static_cast<unsigned char>(x < 32 ? 230 : 70);
            pixels.insert(pixels.end(), {level, level, static_cast<unsigned char>(level / 2), 255});
        }
    }
    Image image;
    if (!image.initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), 64, 32, 8, false) ||
        !image.saveToFile(g_folder + "/parts.png", false)) {
        return false;
    }
    const std::string atlasText = R"({"pages": [{"file": "parts.png", "width": 64, "height": 32,
        "minFilter": "Linear", "magFilter": "Linear", "uWrap": "ClampToEdge", "vWrap": "ClampToEdge",
        "regions": [{"name": "light", "x": 0, "y": 0, "width": 32, "height": 32},
                    {"name": "dark", "x": 32, "y": 0, "width": 32, "height": 32}]}]})";
    std::string error;
    g_atlas = skeleton::Atlas::createFromJson(atlasText, g_folder, Stage2dAttachmentLoader::pageTextureHooks(), &error);
    if (!g_atlas) return false;
    g_loader = std::make_unique<Stage2dAttachmentLoader>(g_atlas.get());
    skeleton::SkeletonJson reader(*g_loader);
    g_data = reader.readSkeletonData(skeletonDocument());
    if (!g_data) std::fprintf(stderr, "%s\n", reader.error().c_str());
    return g_data != nullptr;
}

}  // namespace
}  // namespace stage2d

int main(int argc, char** argv) {
    using namespace stage2d;
    int status = 0;
    {
        bench::DirectorWindow window("effects bench", kWidth, kHeight);
        if (!window.isOpen()) return 1;
        g_window = &window;
        if (!writeSkeletonFiles()) {
            std::fprintf(stderr, "could not write the skeleton files\n");
            status = 1;
        } else {
            benchmark::Initialize(&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
        }
        g_data.reset();
        g_loader.reset();
        g_atlas.reset();
    }
    if (!g_folder.empty()) std::filesystem::remove_all(g_folder);
    return status;
}
