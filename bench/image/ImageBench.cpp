// Decoding 2048 x 2048 PNG and JPEG files with Image, and uploading a
// 2048 x 2048 RGBA8888 texture, in milliseconds (median of several runs).
// The same PNG and JPEG files are decoded by pngtopnm and djpeg in the same
// run (whole processes writing to /dev/null, so they pay for their start and
// their output; Image pays for reading the file); the ratio is ours / theirs.
// epoxy first: GLFW must not pull in the system GL header.
#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "PeerProcess.h"
#include "renderer/image/Image.h"
#include "renderer/texture/Texture2D.h"
#include "renderer/core/Configuration.h"

using namespace stage2d;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSide = 2048;
constexpr int kRuns = 7;

double medianMilliseconds(const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A picture with smooth areas and fine detail, like a game's art.
std::vector<unsigned char> makePicture() {
    std::vector<unsigned char> rgba(size_t(kSide) * kSide * 4);
    uint32_t noise = 12345;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            noise = noise * 1664525u + 1013904223u;
            unsigned char* p = &rgba[(size_t(y) * kSide + x) * 4];
            const double wave = std::sin(x * 0.01) * std::cos(y * 0.013);
            p[0] = (unsigned char)(128 + 100 * wave + ((noise >> 24) & 7));
            p[1] = (unsigned char)((x * 255) / kSide);
            p[2] = (unsigned char)(((x / 64 + y / 64) & 1) ? 200 : 40);
            p[3] = 255;
        }
    }
    return rgba;
}

void compare(const char* what, const std::string& file, const char* peer) {
    const double ours = medianMilliseconds([&] {
        auto* image = new Image;
        if (!image->initWithResolvedImageFile(file)) std::fprintf(stderr, "decode failed: %s\n", file.c_str());
        image->release();
    });
    std::printf("%-28s %8.2f ms", what, ours);
    if (!bench::programExists(peer)) {
        std::printf("   (%s not installed: bash scripts/install-deps.sh --bench)\n", peer);
        return;
    }
    bool ok = true;
    const double theirs = medianMilliseconds([&] { ok = bench::runPeer(peer, file) && ok; });
    std::printf("   %s %8.2f ms   ratio %.2f%s\n", peer, theirs, ours / theirs, ok ? "" : "   (peer failed)");
}

}  // namespace

int main() {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "stage2d-image-bench";
    std::filesystem::create_directories(folder);
    const std::string png = (folder / "picture.png").string();
    const std::string jpeg = (folder / "picture.jpg").string();

    const std::vector<unsigned char> rgba = makePicture();
    auto* source = new Image;
    source->initWithRawData(rgba.data(), ssize_t(rgba.size()), kSide, kSide, 8);
    if (!source->saveToFile(png, true) || !source->saveToFile(jpeg)) {
        std::fprintf(stderr, "could not write the pictures\n");
        return 1;
    }
    source->release();
    std::printf("2048 x 2048 pictures: PNG %.1f MB (RGB), JPEG %.1f MB (quality 90)\n",
                std::filesystem::file_size(png) / 1048576.0, std::filesystem::file_size(jpeg) / 1048576.0);

    compare("decode PNG (RGB)", png, "pngtopnm");
    compare("decode JPEG (RGB)", jpeg, "djpeg");

    if (!glfwInit()) {
        std::printf("upload: no display (run under xvfb-run)\n");
    } else {
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        GLFWwindow* window = glfwCreateWindow(64, 64, "image bench", nullptr, nullptr);
        if (window) {
            glfwMakeContextCurrent(window);
            Configuration::getInstance()->gatherGPUInfo();
            const double upload = medianMilliseconds([&] {
                auto* texture = new Texture2D;
                texture->initWithData(rgba.data(), ssize_t(rgba.size()), PixelFormat::RGBA8888, kSide, kSide, Size());
                glFinish();
                texture->release();
            });
            std::printf("%-28s %8.2f ms   (%s)\n", "upload RGBA8888 texture", upload,
                        reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
            glfwDestroyWindow(window);
        }
        glfwTerminate();
    }
    std::filesystem::remove_all(folder);
    return 0;
}
