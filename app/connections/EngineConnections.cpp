/*
 * Joins the lower layers to the director by installing small adapters and callbacks that look the
 * director up at the moment they are asked. DirectorGLEnvironment answers the GL layer,
 * DirectorVisibilityView answers the renderer's culling, and lambdas serve audio and the opening
 * book. The player goes through three calls in order: hooks before the director is made, renderer
 * and log relay once it exists, then disconnectEngine. ScriptRunnerConnections ties the same hooks
 * to an object's lifetime and adds the engine-thread queue.
 */
#include "app/connections/EngineConnections.h"

#include "actions/manager/ActionManager.h"
#include "audio/AudioScheduler.h"
#include "core/base/Console.h"
#include "core/base/EngineThreadQueue.h"
#include "core/base/EventListenerCustom.h"
#include "game/xiangqi/OpeningBook.h"
#include "network/DirectorConnection.h"
#include "platform/desktop/MessageBox.h"
#include "renderer/core/ActiveTextureCache.h"
#include "renderer/core/Configuration.h"
#include "renderer/core/Renderer.h"
#include "renderer/gl/GLEnvironment.h"
#include "scene/director/ActionRunner.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"
#include "scene/node/Camera.h"
#include "scene/node/Scene.h"
#include "text/label/TextDirectorLink.h"

namespace stage2d {

namespace {

// hasInstance is asked first because getInstance would make a director. Callers must handle null,
// and should not keep the pointer, since the director can be replaced between two calls.
Director* director() { return Director::hasInstance() ? Director::getInstance() : nullptr; }

// Anything other than Projection maps to the model-view stack, so a new value in the GL layer's
// enum would land there silently.
Director::MatrixStackType directorStack(GLEnvironment::MatrixStack stack) {
    return stack == GLEnvironment::MatrixStack::Projection ? Director::MatrixStackType::MATRIX_STACK_PROJECTION
                                                           : Director::MatrixStackType::MATRIX_STACK_MODELVIEW;
}

// The GL layer's view of the director; the defaults while there is none.
class DirectorGLEnvironment final : public GLEnvironment {
public:
    Mat4 projectionMatrix(std::size_t index) const override {
        Director* d = director();
        return d ? d->getProjectionMatrix(index) : GLEnvironment::projectionMatrix(index);
    }
    std::size_t projectionStackCount() const override {
        Director* d = director();
        return d ? d->getProjectionMatrixStackSize() : GLEnvironment::projectionStackCount();
    }
    Mat4 modelViewMatrix() const override {
        Director* d = director();
        return d ? d->getMatrix(Director::MatrixStackType::MATRIX_STACK_MODELVIEW) : GLEnvironment::modelViewMatrix();
    }
    // Pushing first keeps the caller's matrix underneath; the identity then overwrites the new top
    // alone. Each call needs a popMatrix on the same stack to bring the old matrix back.
    void pushIdentity(MatrixStack stack) override {
        if (Director* d = director()) {
            d->pushMatrix(directorStack(stack));
            d->loadIdentityMatrix(directorStack(stack));
        }
    }
    void popMatrix(MatrixStack stack) override {
        if (Director* d = director()) d->popMatrix(directorStack(stack));
    }
    void resetMatrixStacks() override {
        if (Director* d = director()) d->resetMatrixStack();
    }
    unsigned int frameCount() const override {
        Director* d = director();
        return d ? d->getTotalFrames() : GLEnvironment::frameCount();
    }
    float animationInterval() const override {
        Director* d = director();
        return d ? d->getAnimationInterval() : GLEnvironment::animationInterval();
    }
    // One call counts as one batch whatever its size: a call with 6 vertices adds 1 to the batches
    // and 6 to the vertices. Without a director or a renderer the draw goes uncounted.
    void addDrawnBatch(std::size_t vertices) override {
        Director* d = director();
        if (d == nullptr || d->getRenderer() == nullptr) return;
        d->getRenderer()->addDrawnBatches(1);
        d->getRenderer()->addDrawnVertices(static_cast<ssize_t>(vertices));
    }
    // With no director the listener is not registered anywhere and the caller is not told, so a
    // listener meant to last has to be added once a director exists.
    void addCustomListener(EventListenerCustom* listener, int fixedPriority) override {
        if (Director* d = director())
            d->getEventDispatcher()->addEventListenerWithFixedPriority(listener, fixedPriority);
    }
    void removeCustomListener(EventListenerCustom* listener) override {
        if (Director* d = director()) d->getEventDispatcher()->removeEventListener(listener);
    }
    // The capability answers come from Configuration, not the director, so they have no fallback
    // branch and do not change when a director comes or goes.
    bool supportsShareableVAO() const override { return Configuration::getInstance()->supportsShareableVAO(); }
    int maxDirectionalLightsInShader() const override {
        return Configuration::getInstance()->getMaxSupportDirLightInShader();
    }
    int maxPointLightsInShader() const override {
        return Configuration::getInstance()->getMaxSupportPointLightInShader();
    }
    int maxSpotLightsInShader() const override {
        return Configuration::getInstance()->getMaxSupportSpotLightInShader();
    }
};

// Culling applies while the running scene's default camera visits; every
// other pass draws everything.
class DirectorVisibilityView final : public Renderer::VisibilityView {
public:
    // Without a director the scene is null and the answer is true, so the empty rectangle from
    // visibleRect is not used to cull by a caller that asks here first.
    bool drawsEverything() const override {
        Director* d = director();
        Scene* scene = d ? d->getRunningScene() : nullptr;
        return scene == nullptr || Camera::getVisitingCamera() == nullptr ||
               Camera::getVisitingCamera() != scene->getDefaultCamera();
    }
    Rect visibleRect() const override {
        Director* d = director();
        if (d == nullptr) return Rect();
        const Vec2 origin = d->getVisibleOrigin();
        const Size size = d->getVisibleSize();
        return Rect(origin.x, origin.y, size.width, size.height);
    }
    // With no visiting camera the point passes through with its depth dropped: (3, 4, 5) becomes
    // (3, 4).
    Vec2 projectGL(const Vec3& world) const override {
        const Camera* camera = Camera::getVisitingCamera();
        return camera ? camera->projectGL(world) : Vec2(world.x, world.y);
    }
    // On false neither output has been written, so the caller must check the result before reading
    // the matrix or the size.
    bool viewProjection(Mat4* matrix, Size* window) const override {
        // What Camera::projectGL multiplies by, and the size it scales to.
        const Camera* camera = Camera::getVisitingCamera();
        const Director* d = director();
        if (camera == nullptr || d == nullptr) return false;
        *matrix = camera->getViewProjectionMatrix();
        *window = d->getWinSize();
        return true;
    }
};

// Both adapters are installed by address, so they need static storage to outlast every use of the
// hooks. They hold no state, and one instance of each serves successive directors.
DirectorGLEnvironment g_glEnvironment;
DirectorVisibilityView g_visibilityView;

TextureCache* directorTextureCache() {
    Director* d = director();
    return d ? d->getTextureCache() : nullptr;
}

// The whole set a game has, whatever the program.
void connectGameHooks() {
    // The director reads this factory while it is being constructed, so installing it later would
    // not help a director already made.
    installActionManagerFactory();
    setGLEnvironment(&g_glEnvironment);
    Renderer::setVisibilityView(&g_visibilityView);
    // Asked at each load: a restarted director has a new cache.
    setActiveTextureCacheProvider(directorTextureCache);
    // Fonts load through the director's texture cache and announce atlas
    // events through its dispatcher; they ask for the director when used.
    connectTextToDirector();
    // A provider rather than a scheduler pointer: the audio engine gets the scheduler of whichever
    // director exists when it asks, or null.
    audio::setSchedulerProvider([]() -> Scheduler* {
        Director* d = director();
        return d ? d->getScheduler() : nullptr;
    });
    // Hot-update events go through the director's dispatcher. Work other
    // threads hand to the engine thread (network results among it) needs no
    // connection: the director opens the engine-thread queue on its scheduler.
    network::connectToDirector();
    // The lambda bridges std::string to the C strings MessageBox takes; both pointers stay valid
    // for the length of the call.
    xiangqi::setBookMessageBox(
        [](const std::string& message, const std::string& title) { MessageBox(message.c_str(), title.c_str()); });
}

// Null or an empty function stands for "not connected" in these setters. Nothing here touches the
// director, so this also works after it has gone.
void disconnectGameHooks() {
    setActiveTextureCacheProvider(nullptr);
    network::disconnectFromDirector();
    audio::setSchedulerProvider({});
    Renderer::setVisibilityView(nullptr);
    setGLEnvironment(nullptr);
    xiangqi::setBookMessageBox({});
    setActionRunnerFactory(nullptr);
}

}  // namespace

void connectEngineBeforeDirector() { connectGameHooks(); }

// Call this with the director already made and the hooks installed: getInstance would otherwise
// construct one here, and without the factory if the hooks were not in yet.
void connectEngineToDirector() {
    Director* d = Director::getInstance();
    Renderer::setActive(d->getRenderer());
    d->getConsole()->startLogRelay();
}

// The relay stops first, while the console can still be reached through the director; after a
// purge that step is skipped. The active renderer came from the director, so its pointer is
// cleared too.
void disconnectEngine() {
    if (Director* d = director()) d->getConsole()->stopLogRelay();
    Renderer::setActive(nullptr);
    disconnectGameHooks();
}

// The address of the scheduler is kept until the destructor runs, so the scheduler must outlive
// this object. The runner's main ensures this by declaring the scheduler before the connections.
ScriptRunnerConnections::ScriptRunnerConnections(Scheduler& ticked) {
    connectGameHooks();
    setEngineThreadScheduler(&ticked);
}

// Undoes the constructor in reverse: the queue lets go of the scheduler before the hooks are taken
// away.
ScriptRunnerConnections::~ScriptRunnerConnections() {
    setEngineThreadScheduler(nullptr);
    disconnectGameHooks();
}

}  // namespace stage2d
