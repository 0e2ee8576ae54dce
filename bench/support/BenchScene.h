#pragma once
// Pieces the on-screen benchmarks share: the calling thread's CPU clock, a
// scene seen through an orthographic camera of the window's size (there is no
// GL view for the default camera to follow), and the GL layer's environment
// as the player's start-up connects it (the director's projection, draws
// counted into the renderer).

#include <time.h>

#include <cstddef>

#include "renderer/core/Renderer.h"
#include "renderer/gl/GLEnvironment.h"
#include "scene/director/Director.h"
#include "scene/node/Camera.h"
#include "scene/node/CameraBackgroundBrush.h"
#include "scene/node/Scene.h"

namespace stage2d::bench {

inline double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

inline Scene* makeWindowScene(float width, float height) {
    Scene* scene = Scene::createWithSize(Size(width, height));
    scene->getDefaultCamera()->setVisible(false);
    Camera* camera = Camera::createOrthographic(width, height, -1024, 1024);
    camera->setBackgroundBrush(CameraBackgroundBrush::createNoneBrush());
    scene->addChild(camera);
    return scene;
}

// The director's projection, as the player's start-up gives it to the GL
// layer (a BenchRenderer's projection).
inline Mat4 directorProjection(std::size_t index) { return Director::getInstance()->getProjectionMatrix(index); }

}  // namespace stage2d::bench
