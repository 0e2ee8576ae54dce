#pragma once
// The renderer an on-screen benchmark draws with, set up once for the run:
// the GL layer's environment (installed for the object's life) counts the
// draws into it and answers the projection, and a white 4 x 4 texture stands
// ready to draw. Make it once the window's GL context is current; the texture,
// the renderer and the environment go with the object, in that order.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/math/Mat4.h"
#include "renderer/core/Renderer.h"
#include "renderer/gl/GLEnvironment.h"
#include "renderer/texture/Texture2D.h"

namespace stage2d::bench {

class BenchRenderer {
public:
    using Projection = std::function<Mat4(std::size_t index)>;

    explicit BenchRenderer(Projection projection) : _renderer(std::make_unique<Renderer>()) {
        _environment.renderer = _renderer.get();
        _environment.projection = std::move(projection);
        setGLEnvironment(&_environment);
        _renderer->initGLView();
        _whiteTexture = new Texture2D();
        const std::vector<uint32_t> white(16, 0xFFFFFFFFu);
        _whiteTexture->initWithData(white.data(), 64, PixelFormat::RGBA8888, 4, 4, Size(4, 4));
    }
    ~BenchRenderer() {
        _whiteTexture->release();
        _renderer.reset();
        setGLEnvironment(nullptr);
    }
    BenchRenderer(const BenchRenderer&) = delete;
    BenchRenderer& operator=(const BenchRenderer&) = delete;

    Renderer& renderer() const { return *_renderer; }
    Texture2D* whiteTexture() const { return _whiteTexture; }

private:
    struct CountingEnvironment : GLEnvironment {
        Renderer* renderer = nullptr;
        Projection projection;
        Mat4 projectionMatrix(std::size_t index) const override { return projection(index); }
        void addDrawnBatch(std::size_t vertices) override {
            renderer->addDrawnBatches(1);
            renderer->addDrawnVertices(static_cast<ssize_t>(vertices));
        }
    };

    std::unique_ptr<Renderer> _renderer;
    CountingEnvironment _environment;
    Texture2D* _whiteTexture = nullptr;
};

}  // namespace stage2d::bench
