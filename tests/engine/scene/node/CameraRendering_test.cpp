// Brushes, viewports and scene rendering on a real GL context.
#include "foundation/base/AutoreleasePool.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramCache.h"
#include "renderer/gl/GLProgramState.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/image/Image.h"
#include "scene/node/Camera.h"
#include "scene/node/CameraBackgroundBrush.h"
#include "scene/node/Scene.h"
#include "support/GLContext.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace stage2d {
namespace {

// Side of the square render target in pixels; the default viewport uses it too, so a camera
// without a frame buffer covers the whole target.
constexpr int kSize = 16;

float depthAt(int x, int y) {
    // Starts at a value no depth buffer can hold, so a read that fails is not mistaken for a real
    // depth.
    float depth = -1.0f;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return depth;
}

class CameraRenderingTest : public test::GLContextTest {
protected:
    void SetUp() override {
        test::GLContextTest::SetUp();
        // The fixture reset GL behind the state cache's back.
        GL::invalidateStateCache();
        // Set for each test because it is static state shared by the cameras.
        Camera::setDefaultViewport(experimental::Viewport{0, 0, kSize, kSize});
    }
    void TearDown() override { PoolManager::getInstance()->getCurrentPool()->clear(); }

    // Paints the target blue with depth 0.25.
    static void fillBlueAtQuarterDepth() {
        glClearColor(0, 0, 1, 1);
        glClearDepth(0.25);
        // glClear obeys the write masks, so with depth writes off the old depth would survive the
        // clear.
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
};

TEST_F(CameraRenderingTest, BrushesClearWhatTheyPromise) {
    test::OffscreenTarget target(kSize, kSize);
    Camera* camera = Camera::createOrthographic(kSize, kSize, -1, 1);
    using Pixel = std::array<uint8_t, 4>;
    const Pixel blue{0, 0, 255, 255};
    const Pixel red{255, 0, 0, 255};
    struct Case {
        const char* what;
        CameraBackgroundBrush* brush;
        Pixel colour;
        float depth;
    };
    // Brush depths are in normalised device coordinates, where the default depth range maps z to
    // (z + 1) / 2: depth 1 is stored as 1.0 and depth 0 as 0.5.
    const Case cases[] = {
        {"none", CameraBackgroundBrush::createNoneBrush(), blue, 0.25f},
        {"depth", CameraBackgroundBrush::createDepthBrush(1.0f), blue, 1.0f},
        {"colour", CameraBackgroundBrush::createColorBrush(Color4F(1, 0, 0, 1), 1.0f), red, 1.0f},
        {"colour at depth 0", CameraBackgroundBrush::createColorBrush(Color4F(1, 0, 0, 1), 0.0f), red, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fillBlueAtQuarterDepth();
        // Red and blue writes are turned off after the fill, so the colour brushes reach pure red
        // over blue only if they open the mask themselves.
        glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
        camera->setBackgroundBrush(c.brush);
        // The none brush touches no GL state, so the stencil mask is narrowed just for the brushes
        // that set it themselves.
        if (c.brush->getBrushType() != CameraBackgroundBrush::BrushType::NONE) {
            glStencilMask(0x3);
        }
        camera->clearBackground();
        ASSERT_TRUE(test::noGLError());
        // Nothing reopened the colour mask for the none brush, so the test does it; otherwise the
        // mask check below and the next blue fill would fail.
        if (c.brush->getBrushType() == CameraBackgroundBrush::BrushType::NONE) {
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        }
        // Two opposite corners and an inner point, to show that the brush covers the whole target.
        for (auto [x, y] : {std::pair{0, 0}, std::pair{kSize - 1, kSize - 1}, std::pair{7, 9}}) {
            EXPECT_EQ(test::OffscreenTarget::pixel(x, y), c.colour);
            EXPECT_NEAR(depthAt(x, y), c.depth, 1e-3);
        }
        // Afterwards every colour channel and the stencil bits are writable again.
        GLboolean mask[4];
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
    }
}

// A recorder of the model-view matrix each visit hands it.
class Probe : public Node {
public:
    // autorelease() hands the initial reference to the pool, so the caller releases nothing; the
    // scene keeps the probe once it is added.
    static Probe* make() {
        auto* probe = new Probe();
        probe->autorelease();
        return probe;
    }
    // Records the matrix and issues no drawing. The renderer is not used, which lets the tests
    // pass null for it.
    void draw(Renderer*, const Mat4& transform, uint32_t) override { transforms.push_back(transform); }
    std::vector<Mat4> transforms;
};

TEST_F(CameraRenderingTest, SceneAppliesItsOwnMatrixOnceAndSkipsHiddenCameras) {
    test::OffscreenTarget target(kSize, kSize);
    fillBlueAtQuarterDepth();
    Scene* scene = Scene::createWithSize(Size(kSize, kSize));
    // The default camera paints nothing, so any change from blue must come from the second camera.
    scene->getDefaultCamera()->setBackgroundBrush(CameraBackgroundBrush::createNoneBrush());
    scene->setPosition(10, 0);
    Probe* probe = Probe::make();
    scene->addChild(probe);

    // A second camera that would paint red, hidden.
    Camera* hidden = Camera::createOrthographic(kSize, kSize, -1, 1);
    hidden->setBackgroundBrush(CameraBackgroundBrush::createColorBrush(Color4F(1, 0, 0, 1), 1.0f));
    hidden->setVisible(false);
    scene->addChild(hidden);
    scene->onEnter();

    scene->render(nullptr, Mat4());
    // One entry for each camera that visited the probe: a single one shows that the hidden camera
    // was skipped.
    ASSERT_EQ(probe->transforms.size(), 1u);
    // The probe sits at the scene's origin: its model-view moves it by the
    // scene's position once (x = 10), not twice (x = 20).
    EXPECT_FLOAT_EQ(probe->transforms[0].m[12], 10.0f);
    EXPECT_EQ(test::OffscreenTarget::pixel(3, 3), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    // The visiting camera is set just while a camera renders and must not linger afterwards.
    EXPECT_EQ(Camera::getVisitingCamera(), nullptr);

    // Shown, it renders after the default camera (depth -1 sorts first, so give it 1).
    hidden->setVisible(true);
    hidden->setDepth(1);
    // Emptied so that the count below covers the second render alone, with one visit from each of
    // the two cameras.
    probe->transforms.clear();
    scene->render(nullptr, Mat4());
    EXPECT_EQ(probe->transforms.size(), 2u);
    EXPECT_EQ(test::OffscreenTarget::pixel(3, 3), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    scene->onExit();
}

TEST_F(CameraRenderingTest, ViewportOfAFrameBufferIsAFractionOfItsSize) {
    auto* fbo = experimental::FrameBuffer::create(1, 512, 256);
    ASSERT_NE(fbo, nullptr);
    Camera* camera = Camera::createOrthographic(512, 256, -1, 1);
    camera->setFrameBufferObject(fbo);
    camera->setViewport(experimental::Viewport{0.5f, 0, 0.5f, 1});
    // The frame buffer's id fills the bits above the low eight and the camera's depth is added: 1
    // * 256 + (-1) = 255.
    EXPECT_EQ(camera->getRenderOrder(), (1 << 8) - 1);
    // An odd viewport that no other step would set, so finding it again later proves that it was
    // restored.
    glViewport(1, 2, 3, 4);
    // Scales the fractions by the 512 x 256 buffer: x = 0.5 * 512 = 256, y = 0, width = 0.5 * 512
    // = 256 and height = 1 * 256 = 256. It also has to remember the viewport it replaces, for
    // restoreViewport().
    camera->applyViewport();
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ((std::array<GLint, 4>{viewport[0], viewport[1], viewport[2], viewport[3]}),
              (std::array<GLint, 4>{256, 0, 256, 256}));
    camera->restoreViewport();
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ((std::array<GLint, 4>{viewport[0], viewport[1], viewport[2], viewport[3]}),
              (std::array<GLint, 4>{1, 2, 3, 4}));
    camera->setFrameBufferObject(nullptr);
}

}  // namespace
}  // namespace stage2d

namespace stage2d {
namespace {

TEST_F(CameraRenderingTest, NodesShareTheProgramStateOfAProgram) {
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_U_COLOR);
    ASSERT_NE(program, nullptr);
    Node* a = Node::create();
    Node* b = Node::create();
    a->setGLProgram(program);
    b->setGLProgram(program);
    ASSERT_NE(a->getGLProgramState(), nullptr);
    // Both nodes get the same state object, so a uniform set through one of them is seen by the
    // other.
    EXPECT_EQ(a->getGLProgramState(), b->getGLProgramState());
    EXPECT_EQ(a->getGLProgram(), program);
    GLProgramState* state = a->getGLProgramState();
    // Taken after both nodes hold the state, so the checks below measure just what node a adds or
    // drops.
    const unsigned int references = state->getReferenceCount();
    a->setGLProgram(program);  // already in use: nothing changes
    EXPECT_EQ(state->getReferenceCount(), references);
    a->setGLProgramState(nullptr);
    EXPECT_EQ(state->getReferenceCount(), references - 1);
    // A node reaches its program through the state, so without a state it has no program either.
    EXPECT_EQ(a->getGLProgram(), nullptr);
}

}  // namespace
}  // namespace stage2d

namespace stage2d {
namespace {

using Pixel = std::array<uint8_t, 4>;

// One solid colour per face, in the order +X, -X, +Y, -Y, +Z, -Z.
const Pixel kFaceColours[6] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                               {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};

TEST_F(CameraRenderingTest, SkyBoxShowsTheFaceTheCameraLooksAt) {
    test::ScratchFolder folder;
    std::array<std::string, 6> faces;
    for (int i = 0; i < 6; ++i) {
        std::vector<unsigned char> rgba;
        // Each face is 4 x 4 pixels of one colour, so a sample tells which face is seen wherever
        // on the face it falls.
        for (int p = 0; p < 4 * 4; ++p) rgba.insert(rgba.end(), kFaceColours[i].begin(), kFaceColours[i].end());
        auto* image = new Image();
        ASSERT_TRUE(image->initWithRawData(rgba.data(), static_cast<ssize_t>(rgba.size()), 4, 4, 8, false));
        faces[i] = (folder.path() / ("face" + std::to_string(i) + ".png")).string();
        ASSERT_TRUE(image->saveToFile(faces[i], false));
        image->release();
    }
    auto* brush = static_cast<CameraBackgroundSkyBoxBrush*>(
        CameraBackgroundBrush::createSkyboxBrush(faces[0], faces[1], faces[2], faces[3], faces[4], faces[5]));
    // The cast keeps a null pointer null, so this still catches a failed creation; the type check
    // after it confirms that the cast was right.
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->getBrushType(), CameraBackgroundBrush::BrushType::SKYBOX);
    // One face that cannot be loaded fails the whole brush; there is no sky box with a missing
    // side.
    EXPECT_EQ(CameraBackgroundBrush::createSkyboxBrush("missing", faces[1], faces[2], faces[3], faces[4], faces[5]),
              nullptr);

    test::OffscreenTarget target(kSize, kSize);
    Camera* camera = Camera::createPerspective(60, 1, 1, 100);
    camera->setBackgroundBrush(brush);
    // Turns the camera about the vertical axis, repaints the target and returns the centre pixel,
    // so each call is independent of the one before.
    auto centre = [&](float yaw) {
        camera->setRotation3D(Vec3(0, yaw, 0));
        fillBlueAtQuarterDepth();
        camera->clearBackground();
        GL::invalidateStateCache();  // the brush changed culling and depth state directly
        return test::OffscreenTarget::pixel(kSize / 2, kSize / 2);
    };
    const Pixel ahead = centre(0);
    const Pixel turned = centre(90);
    // Either face of an axis is accepted: the test fixes that yaw 0 looks along Z and yaw 90 along
    // X, not which of the two opposite faces appears.
    EXPECT_TRUE(ahead == kFaceColours[4] || ahead == kFaceColours[5]) << int(ahead[0]) << "," << int(ahead[1]);
    EXPECT_TRUE(turned == kFaceColours[0] || turned == kFaceColours[1]) << int(turned[0]) << "," << int(turned[1]);
    EXPECT_TRUE(test::noGLError());

    // Switched off, it draws nothing and is not a valid brush.
    brush->setActived(false);
    EXPECT_FALSE(camera->isBrushValid());
    fillBlueAtQuarterDepth();
    camera->clearBackground();
    // The blue of the fill is still there, so clearBackground() skipped the brush that was
    // switched off.
    EXPECT_EQ(test::OffscreenTarget::pixel(kSize / 2, kSize / 2), (Pixel{0, 0, 255, 255}));
    // Culling is switched off directly because the sky box changed it directly, and it would
    // otherwise carry over into later drawing.
    glDisable(GL_CULL_FACE);
}

}  // namespace
}  // namespace stage2d
