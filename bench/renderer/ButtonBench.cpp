// 1,000 nine-slice buttons of 88 x 28 (a 24 x 24 picture with 8-pixel
// corners), each with a title ("Button 1" ... "Button 1000") in DejaVu Sans
// 14, laid out in rows over a 960x640 window without vsync and drawn every
// frame (one pass of the director's main loop). Against the peer engine
// (bench/renderer/button_peer) drawing the same nine quads and the same text
// per button on the same screen. Prints milliseconds per frame, ours and the
// peer's, and their ratio.
//
// Run under a virtual screen: xvfb-run -a -s "-screen 0 1280x1024x24" button_bench [--no-peer]
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "DirectorWindow.h"
#include "bench/support/PeerRounds.h"
#include "foundation/base/AutoreleasePool.h"
#include "renderer/image/Image.h"
#include "scene/director/Director.h"
#include "scene/node/Scene.h"
#include "ui/button/Button.h"

using namespace stage2d;

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 640;
constexpr int kButtons = 1000;
constexpr int kWarmupFrames = 20;
constexpr int kFrames = 100;
const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The button picture: a 24 x 24 grey panel with a light 8-pixel frame.
bool writeButtonImage(const std::string& path) {
    std::vector<unsigned char> rgba;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 24; ++x) {
            const bool frame = x < 8 || x >= 16 || y < 8 || y >= 16;
            const auto level = static_cast<unsigned char>(frame ? 200 : 90);
            rgba.insert(rgba.end(), {level, level, static_cast<unsigned char>(level + 40), 255});
        }
    }
    Image image;
    return image.initWithRawData(rgba.data(), static_cast<ssize_t>(rgba.size()), 24, 24, 8, false) &&
           image.saveToFile(path, false);
}

double runOurs(bench::DirectorWindow& window, const std::string& picture) {
    Scene* scene = Scene::create();
    // Ten buttons a row, 96 pixels apart; rows 32 pixels apart, wrapping
    // back to the top every 20 rows (the peer's places).
    for (int i = 0; i < kButtons; ++i) {
        ui::Button* button = ui::Button::create(picture);
        button->setScale9Enabled(true);
        button->setCapInsets(Rect(8, 8, 8, 8));
        button->setContentSize(Size(88, 28));
        button->setTitleFontName(kFont);
        button->setTitleFontSize(14);
        button->setTitleText("Button " + std::to_string(i + 1));
        button->setAnchorPoint(Vec2::ZERO);
        button->setPosition(Vec2(static_cast<float>((i % 10) * 96 + (i / 200) * 2),
                                 static_cast<float>(kHeight - 30 - ((i / 10) % 20) * 32)));
        scene->addChild(button);
    }
    window.show(scene);
    const double ms = window.timeFrames(kWarmupFrames, kFrames);
    window.show(Scene::create());
    PoolManager::getInstance()->getCurrentPool()->clear();
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string peer = bench::peerFolder(argc, argv, "STAGE2D_BUTTON_PEER_DIR", STAGE2D_BUTTON_PEER_DIR);
    if (!std::filesystem::exists(kFont)) {
        std::fprintf(stderr, "%s is missing (fonts-dejavu-core)\n", kFont);
        return 1;
    }
    bench::DirectorWindow window("button bench", kWidth, kHeight);
    if (!window.isOpen()) return 1;
    window.director()->setProjection(Director::Projection::_2D);

    char folderTemplate[] = "/tmp/stage2d-button-bench-XXXXXX";
    if (mkdtemp(folderTemplate) == nullptr) return 1;
    const std::string folder = folderTemplate;
    const std::string picture = folder + "/button.png";
    if (!writeButtonImage(picture)) {
        std::fprintf(stderr, "could not write the button picture\n");
        return 1;
    }

    long draws = 0;
    const bench::Comparison result = bench::bestOfRounds(
        5,
        [&] {
            const double ms = runOurs(window, picture);
            draws = window.drawCalls();
            return ms;
        },
        peer, kButtons, kFrames, [&] { window.makeCurrent(); }, {kFont});
    std::printf("%-8s %12s %8s %12s %8s\n", "buttons", "ms/frame", "draws", "peer ms", "ratio");
    std::printf("%-8d %12.3f %8ld %12.3f %8.2f\n", kButtons, result.ours, draws, result.peer, result.ratio());
    std::filesystem::remove_all(folder);
    return 0;
}
