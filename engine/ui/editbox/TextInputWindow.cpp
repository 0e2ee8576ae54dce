/*
 * Provides the window that desktop text fields edit in: the installed one, or by default a wrapper
 * around the running scene.
 */
#include "ui/editbox/TextInputWindow.h"

#include "platform/desktop/GLView.h"
#include "scene/director/Director.h"
#include "scene/node/Scene.h"

namespace stage2d::ui {

namespace {

// The running scene, in design points: the GL view's viewport maps them onto
// the frame.
class SceneWindow : public TextInputWindow {
public:
    Node* contentNode() override { return Director::getInstance()->getRunningScene(); }

    Rect frameToContent(const Rect& frame) override {
        GLView* view = Director::getInstance()->getOpenGLView();
        // Without a usable scale the frame comes back unchanged, which also avoids dividing by
        // zero.
        if (view == nullptr || view->getScaleX() == 0.0f || view->getScaleY() == 0.0f) return frame;
        const Rect& viewport = view->getViewPortRect();
        // With the viewport at (100, 50) and a scale of 2, a frame at (300, 250) of 200 by 80
        // becomes one at (100, 100) of 100 by 40.
        return Rect((frame.origin.x - viewport.origin.x) / view->getScaleX(),
                    (frame.origin.y - viewport.origin.y) / view->getScaleY(), frame.size.width / view->getScaleX(),
                    frame.size.height / view->getScaleY());
    }
};

SceneWindow g_sceneWindow;
TextInputWindow* g_window = nullptr;

}  // namespace

TextInputWindow* TextInputWindow::current() { return g_window != nullptr ? g_window : &g_sceneWindow; }

void TextInputWindow::install(TextInputWindow* window) { g_window = window; }

}  // namespace stage2d::ui
