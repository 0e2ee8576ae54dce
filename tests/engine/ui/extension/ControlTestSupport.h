#pragma once
// Shared by the extension-control suites: a running scene with touches fed
// through the view (UiSceneTest), a cancel phase, solid test images, and a
// target that records the control events it receives.

#include "../UiTestSupport.h"

#include "actions/manager/ActionManager.h"
#include "core/base/Scheduler.h"
#include "core/base/Touch.h"
#include "scene/director/ActionRunner.h"
#include "scene/sprite/Sprite.h"
#include "support/ScratchFolder.h"
#include "ui/extension/control/Control.h"

#include <string>
#include <vector>

namespace stage2d::test {

// Records every (sender, event) it is called with.
class EventRecorder : public Ref {
public:
    void record(Ref* sender, extension::ControlEventType event) {
        senders.push_back(sender);
        events.push_back(static_cast<int>(event));
    }
    void clear() {
        senders.clear();
        events.clear();
    }
    extension::ControlHandler handler() { return extension::controlHandler(&EventRecorder::record); }

    std::vector<Ref*> senders;
    std::vector<int> events;
};

class ControlSceneTest : public UiSceneTest {
protected:
    void SetUp() override {
        // Controls zoom and slide with actions: the director needs its manager.
        installActionManagerFactory();
        UiSceneTest::SetUp();
        director->setProjection(Director::Projection::_2D);
    }
    void TearDown() override {
        // A running action holds its node, and the node the manager: end them first.
        if (director->getActionManager() != nullptr) director->getActionManager()->removeAllActions();
        UiSceneTest::TearDown();
        setActionRunnerFactory(nullptr);
    }
    void touchCancel(float x, float y) {
        intptr_t id = 1;
        float xs = x, ys = UiDesignView::kHeight - y;
        view->handleTouchesCancel(1, &id, &xs, &ys);
    }
    // How many points of a grid over the view, `step` apart, the control
    // claims as a touch begins there; each claimed touch ends at once.
    int claimedPoints(extension::Control* control, float step = 10) {
        int claimed = 0;
        Touch touch;
        for (float x = 0; x <= UiDesignView::kWidth; x += step) {
            for (float y = 0; y <= UiDesignView::kHeight; y += step) {
                touch.setTouchInfo(1, x, y);
                if (!control->onTouchBegan(&touch, nullptr)) continue;
                ++claimed;
                control->onTouchEnded(&touch, nullptr);
            }
        }
        return claimed;
    }
    // A width x height image of one colour, written once per name.
    std::string image(const std::string& name, int width, int height, Pixel colour) {
        return writePng(folder.file(name), width, height,
                        std::vector<Pixel>(static_cast<size_t>(width * height), colour));
    }
    Sprite* sprite(const std::string& name, int width, int height, Pixel colour = {255, 255, 255, 255}) {
        return Sprite::create(image(name, width, height, colour));
    }
    // Advances the director's scheduler (and so the actions) in steps of dt.
    void advance(float seconds, float dt = 1.0f / 60) {
        for (float t = 0; t < seconds - dt / 2; t += dt) director->getScheduler()->update(dt);
    }

    ScratchFolder folder;
};

// Renders the running scene into an offscreen target the size of the view.
class ControlPixelTest : public ControlSceneTest {
protected:
    void SetUp() override {
        ControlSceneTest::SetUp();
        setGLEnvironment(&projection);
        target = std::make_unique<OffscreenTarget>(960, 640);
    }
    void TearDown() override {
        target.reset();
        setGLEnvironment(nullptr);
        ControlSceneTest::TearDown();
    }
    void render() {
        target->bind();
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        scene->render(director->getRenderer(), Mat4());
    }
    static Pixel at(int x, int y) { return OffscreenTarget::pixel(x, y); }

    UiDirectorProjection projection;
    std::unique_ptr<OffscreenTarget> target;
};

}  // namespace stage2d::test
