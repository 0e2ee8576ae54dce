/*
 * Checks an off-screen texture that nodes are drawn into through the director's renderer. Calls
 * such as begin, clear and save only queue commands. Their effect on pixels, files and callbacks
 * appears once the renderer runs, so the tests queue first, render next and then read back an
 * image, a file or the screen. Several tests follow the matrices, the viewport and the bound
 * target, which must be as before once the work is done. Others follow the reference count,
 * because queued commands live inside the node and must keep it alive until they have run or been
 * dropped.
 */
#include "scene/rendertexture/RenderTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "../DirectorRendererTest.h"
#include "foundation/base/AutoreleasePool.h"
#include "scene/draw/DrawNode.h"
#include "scene/sprite/Sprite.h"
#include "support/ScratchFolder.h"

namespace stage2d {
namespace {

using test::Pixel;

constexpr Pixel kRed{255, 0, 0, 255};
constexpr Pixel kGreen{0, 255, 0, 255};
constexpr Pixel kBlack{0, 0, 0, 255};

// A draw node filling (x0, y0) - (x1, y1) in one colour.
DrawNode* filled(const Vec2& origin, const Vec2& destination, const Color4F& colour) {
    DrawNode* node = DrawNode::create();
    node->drawSolidRect(origin, destination, colour);
    return node;
}

// Compares exactly, without a tolerance, because a matrix that was put aside and given back has
// the very same bits.
bool sameMatrix(const Mat4& a, const Mat4& b) { return std::equal(std::begin(a.m), std::end(a.m), std::begin(b.m)); }

class RenderTextureTest : public test::DirectorRendererTest {};

// A scratch folder as the writable path (where saves go) for the test's length.
struct ScratchWritablePath : test::ScratchFolder {
    // The old path is read before the body replaces it, and the scratch folder, being the base,
    // already exists by then.
    ScratchWritablePath() : previous(FileUtils::getInstance()->getWritablePath()) {
        FileUtils::getInstance()->setWritablePath(path().string() + "/");
    }
    ~ScratchWritablePath() { FileUtils::getInstance()->setWritablePath(previous); }
    std::string previous;
};

TEST_F(RenderTextureTest, TheTextureIsTheSizeInPixelsBehindAFlippedSpriteOfTheSizeInPoints) {
    // Two pixels per point, so 100 x 50 points need 200 x 100 pixels. TearDown sets the factor
    // back to 1 for the tests that follow.
    director->setContentScaleFactor(2);
    RenderTexture* rt = RenderTexture::create(100, 50);
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->getPixelsWide(), 200);
    EXPECT_EQ(rt->getPixelsHigh(), 100);
    // A GPU without sizes other than powers of two gets the next ones up.
    EXPECT_TRUE(rt->getTexture()->getPixelsWide() == 200 || rt->getTexture()->getPixelsWide() == 256);
    Sprite* sprite = rt->getSprite();
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getParent(), rt);
    EXPECT_TRUE(sprite->isFlippedY());
    EXPECT_EQ(sprite->getContentSize(), Size(100, 50));
    EXPECT_EQ(sprite->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);
    EXPECT_FALSE(rt->isAutoDraw());
}

TEST_F(RenderTextureTest, SizesFormatsAndBuffersThatCannotWorkGiveNullWithALogLine) {
    struct Case {
        const char* what;
        int width, height;
        PixelFormat format;
        GLuint depthStencil;
    };
    // Each size of the fourth case still fits an int, but 2e9 x 2e9 x 4 bytes is 1.6e19, more than
    // even a signed 64-bit number holds. A size check therefore has to come before the
    // multiplication.
    const Case cases[] = {
        {"zero width", 0, 10, PixelFormat::RGBA8888, 0},
        {"negative height", 10, -4, PixelFormat::RGBA8888, 0},
        {"beyond a texture", 1'000'000, 10, PixelFormat::RGBA8888, 0},
        {"beyond an int of bytes", 2'000'000'000, 2'000'000'000, PixelFormat::RGBA8888, 0},
        {"a number outside the formats", 10, 10, static_cast<PixelFormat>(99), 0},
        {"a compressed format", 10, 10, PixelFormat::PVRTC4, 0},
        {"the source's own format", 10, 10, PixelFormat::AUTO, 0},
        {"an unknown depth format", 10, 10, PixelFormat::RGBA8888, 0x1234},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that a line logged by an earlier case cannot satisfy this one.
        test::spriteLogLines().clear();
        EXPECT_EQ(RenderTexture::create(c.width, c.height, c.format, c.depthStencil), nullptr) << c.what;
        EXPECT_TRUE(loggedSomething("RenderTexture")) << c.what;
    }
    // The counterpart to the refusals: a known depth and stencil format is accepted.
    EXPECT_NE(RenderTexture::create(10, 10, PixelFormat::RGBA8888, GL_DEPTH24_STENCIL8), nullptr);
    EXPECT_TRUE(test::noGLError());
}

TEST_F(RenderTextureTest, WhatIsVisitedBetweenBeginAndEndLandsInTheTextureNotOnScreen) {
    RenderTexture* rt = RenderTexture::create(8, 4);
    ASSERT_NE(rt, nullptr);
    const Mat4 projectionBefore = director->getMatrix(Director::MatrixStackType::MATRIX_STACK_PROJECTION);
    const Mat4 modelViewBefore = director->getMatrix(Director::MatrixStackType::MATRIX_STACK_MODELVIEW);

    rt->beginWithClear(0, 0, 0, 1);
    filled(Vec2(0, 0), Vec2(4, 4), Color4F(1, 0, 0, 1))->visit(renderer, Mat4::IDENTITY, 0);
    rt->end();
    // Checked twice: here end() must already have given the projection back while queueing, and
    // below the commands must leave it unchanged after they ran.
    EXPECT_TRUE(sameMatrix(director->getMatrix(Director::MatrixStackType::MATRIX_STACK_PROJECTION), projectionBefore));
    renderer->render();

    EXPECT_TRUE(sameMatrix(director->getMatrix(Director::MatrixStackType::MATRIX_STACK_PROJECTION), projectionBefore));
    EXPECT_TRUE(sameMatrix(director->getMatrix(Director::MatrixStackType::MATRIX_STACK_MODELVIEW), modelViewBefore));
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    EXPECT_EQ(viewport, (std::array<GLint, 4>{0, 0, kView, kView}));
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    // The test draws to a frame buffer of its own, so a binding of 0 would mean the window's
    // buffer was bound instead of the previous target.
    EXPECT_NE(bound, 0) << "the test's own target is bound again";
    // The samples at x = 0 and x = 3 lie inside the red rectangle and would show it if it had gone
    // to the screen.
    for (int x = 0; x < kView; x += 3) {
        EXPECT_EQ(test::OffscreenTarget::pixel(x, 2), kBlack) << "screen at x " << x;
    }

    Image* image = rt->newImage();
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->getWidth(), 8);
    ASSERT_EQ(image->getHeight(), 4);
    // The fill covers x 0 to 3 of the 8 pixels, so x = 1 is red and x = 6 keeps the clear colour.
    EXPECT_EQ(imagePixel(image, 1, 2), kRed);
    EXPECT_EQ(imagePixel(image, 6, 2), kBlack);
    image->release();
    EXPECT_TRUE(test::noGLError());
}

// A second begin, a clear or an auto-drawing visit while a begin is open
// queued the texture's group inside itself, and the render recursed without
// end. Each works inside the open begin instead, which the one end closes.
TEST_F(RenderTextureTest, CallsBetweenBeginAndEndStayInsideTheOpenBegin) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, since none of the lambdas captures anything.
        void (*inside)(RenderTexture* rt, Renderer* renderer);
    };
    const Case cases[] = {
        {"begin", [](RenderTexture* rt, Renderer*) { rt->begin(); }},
        {"beginWithClear", [](RenderTexture* rt, Renderer*) { rt->beginWithClear(0, 0, 0, 1); }},
        {"clear", [](RenderTexture* rt, Renderer*) { rt->clear(0, 0, 0, 1); }},
        {"clearDepth", [](RenderTexture* rt, Renderer*) { rt->clearDepth(1); }},
        {"clearStencil", [](RenderTexture* rt, Renderer*) { rt->clearStencil(0); }},
        {"auto-drawing visit",
         [](RenderTexture* rt, Renderer* renderer) {
             rt->setAutoDraw(true);
             rt->visit(renderer, Mat4::IDENTITY, 0);
         }},
    };
    for (const Case& c : cases) {
        RenderTexture* rt = RenderTexture::create(4, 2);
        ASSERT_NE(rt, nullptr);
        const Mat4 projectionBefore = director->getMatrix(Director::MatrixStackType::MATRIX_STACK_PROJECTION);
        rt->beginWithClear(1, 0, 0, 1);
        c.inside(rt, renderer);
        filled(Vec2(0, 0), Vec2(4, 1), Color4F(0, 1, 0, 1))->visit(renderer, Mat4::IDENTITY, 0);
        rt->end();
        // No begin is open any more, so this end must do nothing. If it popped a matrix, the
        // projection compared below would differ.
        rt->end();
        EXPECT_TRUE(
            sameMatrix(director->getMatrix(Director::MatrixStackType::MATRIX_STACK_PROJECTION), projectionBefore))
            << c.name;
        renderer->render();
        // Unflipped, row 0 is the bottom row, the one the green fill covers. Green there shows
        // that drawing after the inner call still reached the texture.
        Image* image = rt->newImage(false);
        ASSERT_NE(image, nullptr) << c.name;
        EXPECT_EQ(imagePixel(image, 0, 0), kGreen) << c.name << ": drawn inside the open begin";
        image->release();
        EXPECT_EQ(test::OffscreenTarget::pixel(1, 0), kBlack) << c.name << ": nothing on screen";
    }
}

TEST_F(RenderTextureTest, ClearFillsTheTextureAndNewImageFlipsTheRowsOnRequest) {
    RenderTexture* rt = RenderTexture::create(4, 2);
    rt->clear(1, 0, 0, 1);
    // The bottom row green.
    rt->begin();
    filled(Vec2(0, 0), Vec2(4, 1), Color4F(0, 1, 0, 1))->visit(renderer, Mat4::IDENTITY, 0);
    rt->end();
    renderer->render();

    // Both images come from the same texture, red above and green below. Flipped, row 0 is the top
    // and red; unflipped, row 0 is the bottom and green.
    Image* topFirst = rt->newImage(true);
    Image* bottomFirst = rt->newImage(false);
    EXPECT_EQ(imagePixel(topFirst, 0, 0), kRed);
    EXPECT_EQ(imagePixel(topFirst, 3, 1), kGreen);
    EXPECT_EQ(imagePixel(bottomFirst, 0, 0), kGreen);
    EXPECT_EQ(imagePixel(bottomFirst, 3, 1), kRed);
    topFirst->release();
    bottomFirst->release();
}

TEST_F(RenderTextureTest, SavingWritesBelowTheWritableFolderAndCallsBackOnlyAfterAWrite) {
    const ScratchWritablePath folder;

    RenderTexture* rt = RenderTexture::create(4, 4);
    rt->clear(0, 0, 1, 1);
    std::vector<std::string> calledWith;
    const auto callback = [&calledWith](RenderTexture*, const std::string& path) { calledWith.push_back(path); };
    struct Case {
        const char* name;
        bool accepted;
        const char* signature;  // of a file written; null when none is
    };
    // Acceptance only judges the path: it must be non-empty, relative and stay below the folder
    // even after its ".." parts are resolved. "sub/../../escape.png" goes down one level and up
    // two, so it is refused. "c.bmp" passes this check and fails later, at the write.
    const Case cases[] = {
        {"A.PNG", true, "\x89PNG"},
        {"b.jpg", true, "\xFF\xD8\xFF"},
        // Neither: the JPEG way, and the image layer knows no such extension.
        {"c.bmp", true, nullptr},
        {"../escape.png", false, nullptr},
        {"sub/../../escape.png", false, nullptr},
        {"/tmp/absolute.png", false, nullptr},
        {"", false, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rt->saveToFile(c.name, true, callback), c.accepted) << c.name;
        // The write happens here and not in saveToFile(), so a true result above only means that
        // the save was queued.
        renderer->render();
    }
    for (const Case& c : cases) {
        if (!c.signature) continue;
        const std::string bytes = test::readFile(folder.file(c.name));
        // Compares just the leading bytes that mark the format, which also shows that the
        // upper-case "PNG" was recognised.
        EXPECT_EQ(bytes.compare(0, std::string(c.signature).size(), c.signature), 0) << c.name;
    }
    // The callback receives the full path. "c.bmp" is absent although its save was accepted,
    // because nothing was written.
    EXPECT_EQ(calledWith,
              (std::vector<std::string>{folder.path().string() + "/A.PNG", folder.path().string() + "/b.jpg"}));
    EXPECT_TRUE(loggedSomething("could not write"));
    EXPECT_FALSE(std::filesystem::exists(folder.path().parent_path() / "escape.png"));
}

TEST_F(RenderTextureTest, SeveralSavesInOneFrameEachWriteTheirFileAndCallTheirOwnCallback) {
    const ScratchWritablePath folder;

    RenderTexture* rt = RenderTexture::create(4, 4);
    rt->clear(1, 0, 0, 1);
    std::vector<std::string> calls;
    const auto callbackNamed = [&calls](const std::string& name) {
        // The name is captured by value, since this lambda is called during the draw, long after
        // callbackNamed() has returned.
        return [&calls, name](RenderTexture*, const std::string& path) { calls.push_back(name + " " + path); };
    };
    const std::string base = folder.path().string() + "/";
    // The second frame shows that the saves of the first are finished: each callback runs once per
    // frame, in the order of the calls, and none is repeated.
    for (int frame = 0; frame < 2; ++frame) {
        calls.clear();
        const std::string tag = std::to_string(frame);
        EXPECT_TRUE(rt->saveToFile("first" + tag + ".png", true, callbackNamed("one")));
        EXPECT_TRUE(rt->saveToFile("second" + tag + ".jpg", false, callbackNamed("two")));
        EXPECT_TRUE(rt->saveToFile("third" + tag + ".png", false, callbackNamed("three")));
        renderer->render();
        EXPECT_EQ(calls, (std::vector<std::string>{"one " + base + "first" + tag + ".png",
                                                   "two " + base + "second" + tag + ".jpg",
                                                   "three " + base + "third" + tag + ".png"}));
        EXPECT_EQ(test::readFile(folder.file("first" + tag + ".png")).compare(0, 4, "\x89PNG"), 0);
        EXPECT_EQ(test::readFile(folder.file("second" + tag + ".jpg")).compare(0, 3, "\xFF\xD8\xFF"), 0);
        EXPECT_EQ(test::readFile(folder.file("third" + tag + ".png")).compare(0, 4, "\x89PNG"), 0);
    }
}

TEST_F(RenderTextureTest, ANodeReleasedInTheFrameOfItsSaveLivesUntilItsCommandsRan) {
    const ScratchWritablePath folder;

    // Made with new rather than create(), so the test holds the only reference and no pool keeps
    // the node alive by accident.
    auto* rt = new RenderTexture();
    ASSERT_TRUE(rt->initWithWidthAndHeight(4, 4, PixelFormat::RGBA8888));
    bool called = false;
    rt->clear(0, 1, 0, 1);
    rt->saveToFile("kept.png", true, [&called](RenderTexture*, const std::string&) { called = true; });
    // From here only the queued commands keep the node alive. The test must not use rt any more,
    // as it may be gone after the render.
    rt->release();  // its owner lets go (a script removed it)
    renderer->render();
    EXPECT_TRUE(called);
    EXPECT_FALSE(test::readFile(folder.file("kept.png")).empty());
}

// The frame's autorelease pool may empty before the renderer draws (a script
// ends the frame's pool, or the frame is skipped): the queued commands still
// live inside the render texture.
TEST_F(RenderTextureTest, ARenderTextureReleasedAndItsPoolEmptiedBeforeTheDrawLivesUntilItsCommandsRan) {
    const ScratchWritablePath folder;

    auto* rt = new RenderTexture();
    ASSERT_TRUE(rt->initWithWidthAndHeight(4, 4, PixelFormat::RGBA8888));
    bool called = false;
    rt->clear(0, 1, 0, 1);
    rt->saveToFile("kept.png", true, [&called](RenderTexture*, const std::string&) { called = true; });
    rt->release();
    // Ends whatever the pool was holding, so a node kept alive only by an autorelease would be
    // destroyed here, before the draw.
    PoolManager::getInstance()->getCurrentPool()->clear();
    renderer->render();
    EXPECT_TRUE(called);
    EXPECT_FALSE(test::readFile(folder.file("kept.png")).empty());
}

// Whether the renderer runs the commands or drops them unrun (queues emptied
// before a draw, as a transition's capture can be), each gives its hold back
// once, and only then: nothing is kept for longer, nothing let go twice
// (begun twice in a frame, its queue is reached twice).
TEST_F(RenderTextureTest, EachQueuedCommandHoldsTheNodeUntilItRunsOrIsDropped) {
    const ScratchWritablePath folder;
    for (const bool drawn : {true, false}) {
        const char* what = drawn ? "run" : "dropped";
        RenderTexture* rt = RenderTexture::create(4, 4);
        ASSERT_NE(rt, nullptr);
        rt->retain();
        // The count with nothing queued. Both ways out of the queue must come back to exactly this
        // number: higher would be a leak, lower a hold given back twice.
        const unsigned int owned = rt->getReferenceCount();
        // The calls up to the visit queue each kind of command once or more, including an empty
        // begin and end and an auto-drawing visit, so every kind has to return its hold.
        rt->clear(1, 0, 0, 1);
        rt->begin();
        rt->end();
        rt->clearDepth(1);
        rt->clearStencil(1);
        rt->saveToFile("frame.png");
        rt->setAutoDraw(true);
        rt->visit(renderer, Mat4::IDENTITY, 0);
        rt->setAutoDraw(false);
        EXPECT_GT(rt->getReferenceCount(), owned) << what;
        if (drawn) {
            renderer->render();
        } else {
            // Empties the queues without running them; the commands must give back their holds
            // here as well.
            renderer->clean();
        }
        EXPECT_EQ(rt->getReferenceCount(), owned) << what;
        rt->release();
    }
}

// A render texture made while no renderer was active has a group command
// without a queue: what it would queue inside has nowhere to go, so it queues
// nothing, not even the group command its released node would leave behind.
TEST_F(RenderTextureTest, ARenderTextureWhoseGroupHasNoQueueQueuesNothing) {
    // Only the constructor runs without an active renderer, since that is where the group command
    // looks for its queue. The initialisation after it has the renderer back.
    Renderer::setActive(nullptr);
    auto* rt = new RenderTexture();
    Renderer::setActive(renderer);
    ASSERT_TRUE(rt->initWithWidthAndHeight(4, 4, PixelFormat::RGBA8888));
    rt->clear(0, 1, 0, 1);
    rt->begin();
    // The begin above did not open, so this fill goes to the normal queue and covers the whole
    // screen.
    filled(Vec2(0, 0), Vec2(16, 16), Color4F(1, 0, 0, 1))->visit(renderer, Mat4::IDENTITY, 0);
    rt->end();
    // Nothing queued holds the node, so this destroys it. A group command left in the queue would
    // point into freed memory at the render below.
    rt->release();
    EXPECT_EQ(renderer->getRenderQueue(0).size(), 1) << "only the red fill, drawn on the screen";
    renderer->render();
    EXPECT_EQ(test::OffscreenTarget::pixel(8, 8), kRed);
}

TEST_F(RenderTextureTest, WithoutASpriteOrAFrameBufferNothingIsDrawnOrQueued) {
    // Constructed but not initialised, so it has no frame buffer; autorelease() hands it to the
    // pool for cleaning up.
    RenderTexture* unmade = new RenderTexture();
    unmade->autorelease();
    RenderTexture* spriteless = RenderTexture::create(4, 4);
    spriteless->setSprite(nullptr);
    for (RenderTexture* rt : {unmade, spriteless}) {
        rt->begin();
        filled(Vec2(0, 0), Vec2(16, 16), Color4F(1, 0, 0, 1))->visit(renderer, Mat4::IDENTITY, 0);
        rt->end();
        rt->clearStencil(1);
        rt->clearDepth(1);
        renderer->render();
        EXPECT_EQ(test::OffscreenTarget::pixel(8, 8), kRed) << "the visit went to the screen, as outside begin";
        // Wipes the red of the visit, so that the black found after renderScene() shows that the
        // render texture itself drew nothing.
        glClear(GL_COLOR_BUFFER_BIT);
        renderScene(rt);
        EXPECT_EQ(test::OffscreenTarget::pixel(8, 8), kBlack);
    }
    EXPECT_EQ(unmade->newImage(), nullptr);
    // An end without a begin pops nothing of the director's.
    const Mat4 projection = director->getMatrix(Director::MatrixStackType::MATRIX_STACK_PROJECTION);
    unmade->end();
    EXPECT_TRUE(sameMatrix(director->getMatrix(Director::MatrixStackType::MATRIX_STACK_PROJECTION), projection));
}

TEST_F(RenderTextureTest, ClearStencilClearsTheTexturesStencilNotTheBoundOne) {
    RenderTexture* rt = RenderTexture::create(4, 4, PixelFormat::RGBA8888, GL_DEPTH24_STENCIL8);
    // Fills the bound target's stencil with 5 and then resets the clear value to 0. A clear that
    // hit the wrong buffer would turn the 5 into something else.
    glClearStencil(5);
    glClear(GL_STENCIL_BUFFER_BIT);
    glClearStencil(0);
    rt->clearStencil(1);
    GLubyte stencil = 0;
    glReadPixels(2, 2, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
    EXPECT_EQ(stencil, 5) << "nothing happens before the renderer runs";
    renderer->render();
    glReadPixels(2, 2, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
    EXPECT_EQ(stencil, 5);
    // The value is also remembered by the render texture, not just passed on to the command.
    EXPECT_EQ(rt->getClearStencil(), 1);
}

TEST_F(RenderTextureTest, AVirtualViewportWithoutAreaIsRefused) {
    RenderTexture* rt = RenderTexture::create(4, 4);
    // The second argument has no area, so the call is refused with a log line and the drawing area
    // stays as it was.
    rt->setVirtualViewport(Vec2(0, 0), Rect(0, 0, 0, 0), Rect(0, 0, 4, 4));
    EXPECT_TRUE(loggedSomething("virtual viewport"));
    rt->clear(1, 0, 0, 1);
    renderer->render();
    Image* image = rt->newImage();
    EXPECT_EQ(imagePixel(image, 3, 3), kRed) << "the texture is still drawn whole";
    image->release();
}

TEST_F(RenderTextureTest, AutoDrawRendersTheOtherChildrenIntoTheTextureAndShowsOnlyTheSprite) {
    RenderTexture* rt = RenderTexture::create(8, 8);
    rt->setAutoDraw(true);
    // With auto-draw on, each visit clears the colour to transparent before it draws the children
    // again.
    rt->setClearFlags(GL_COLOR_BUFFER_BIT);
    rt->setClearColor(Color4F(0, 0, 0, 0));
    rt->addChild(filled(Vec2(0, 0), Vec2(8, 8), Color4F(0, 1, 0, 1)));
    // The sprite is queued before the texture's group: a frame shows what the
    // frame before drew.
    renderScene(rt);
    renderScene(rt);
    Image* image = rt->newImage();
    EXPECT_EQ(imagePixel(image, 4, 4), kGreen);
    image->release();
    // The sprite, centred on the node's origin, shows the texture's top-right
    // quarter in the screen's bottom-left corner; the child itself, which
    // would cover (0, 0) - (8, 8), is not drawn on the screen.
    EXPECT_EQ(test::OffscreenTarget::pixel(2, 2), kGreen);
    // The 8 x 8 sprite centred on the origin reaches only to (4, 4), while the child would reach
    // to (8, 8). Black at (6, 6) therefore tells the two apart.
    EXPECT_EQ(test::OffscreenTarget::pixel(6, 6), kBlack);
}

}  // namespace
}  // namespace stage2d
